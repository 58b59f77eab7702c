// The merge button, from the list to the written file and the status line.
#include "app/merge/merge_action.hpp"

#include <gtest/gtest.h>

#include "app/app_harness.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using ui::WidgetKind;
using Paths = std::vector<std::filesystem::path>;

// The button is looked up by its English label; every lookup below matches on this text together
// with the widget kind.
std::string_view merge_button() { return ui_texts(Language::English).merge_button; }

TEST(MergeAction, ButtonIsEnabledFromTwoFilesOn) {
    AppHarness app;
    // Counts 0 to 3 cover both sides of the threshold: the button is expected enabled for n = 2
    // and 3 and disabled for 0 and 1. The listed paths are never opened here, because only how
    // many there are decides.
    for (std::size_t n : {0u, 1u, 2u, 3u}) {
        app.state.merge_files.clear();
        for (std::size_t i = 0; i < n; ++i) app.state.merge_files.push_back("/d/" + std::to_string(i) + ".pdf");
        app.ui.frame(2);
        EXPECT_EQ(app.get(merge_button(), WidgetKind::Button).enabled, n >= 2) << n;
    }
    // A click on the disabled button opens nothing.
    app.state.merge_files = {"/d/only.pdf"};
    app.ui.frame(2);
    // The click returns true because the button is found even while disabled; the checks after it
    // show that no dialog was called and the status stayed empty.
    ASSERT_TRUE(app.ui.click(merge_button(), WidgetKind::Button));
    EXPECT_TRUE(app.dialogs.calls().empty());
    EXPECT_TRUE(app.state.merge_status.empty());
}

TEST(MergeAction, MergesTheListedPdfsIntoTheChosenFileAndShowsItInTheSameFrame) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "a.pdf", 2);
    test::make_numbered_pdf(dir / "b.pdf", 3, 420, 595);
    AppHarness app;
    // The pick answer is queued before the click, so the open dialog returns both files and the
    // merge list gets them in that order.
    app.dialogs.answer_pick_files(Paths{dir / "a.pdf", dir / "b.pdf"});
    ASSERT_TRUE(app.ui.click(ui_texts(Language::English).open_files_button, WidgetKind::Button));
    app.ui.frame(2);

    const std::filesystem::path out = dir / "out" / "merged.pdf";
    // save_through answers the save dialog with out and clicks the merge button; out lies in a
    // subfolder that nothing in this test creates beforehand.
    app.save_through(merge_button(), out);

    // Call 0 is the open dialog and call 1 is the save dialog, which offers "merged.pdf" as the
    // name.
    ASSERT_EQ(app.dialogs.calls().size(), 2u);
    test::expect_pdf_save_dialog(app.dialogs.calls()[1], "merged.pdf");

    const std::string status = "✅ Erfolgreich gespeichert: " + out.string();
    EXPECT_EQ(app.state.merge_status, status);
    // Drawn under the button in the frame of the click.
    const auto* line = app.ui.find(status, WidgetKind::Label);
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->rect.min.y, app.get(merge_button(), WidgetKind::Button).rect.max.y);

    std::string why;
    EXPECT_TRUE(test::qpdf_check(out, &why)) << why;
    // 2 + 3 input pages give 5. Page 3 is b's first page, so it has b's 420 x 595 size, and page 4
    // is b's second page, hence "Page 2".
    EXPECT_EQ(test::poppler_page_count(out), 5);
    EXPECT_EQ(test::poppler_page_size(out, 3), "420 x 595");
    EXPECT_NE(test::poppler_text(out, 4, 4).find("Page 2"), std::string::npos);
    // The list stays, so the same merge can run again at once.
    EXPECT_EQ(app.state.merge_files, (Paths{dir / "a.pdf", dir / "b.pdf"}));
}

TEST(MergeAction, CancelChangesNothingAndAFailureIsShownWithoutAFile) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "a.pdf", 1);
    test::write_bytes(dir / "bad.pdf", "%PDF-1.4 but nothing else");
    AppHarness app;
    app.state.merge_files = {dir / "a.pdf", dir / "bad.pdf"};
    app.state.merge_status = "earlier";
    app.ui.frame(2);

    // nullopt stands for a cancelled save dialog, so the earlier status must survive unchanged.
    app.dialogs.answer_save_file(std::nullopt);
    ASSERT_TRUE(app.ui.click(merge_button(), WidgetKind::Button));
    EXPECT_EQ(app.state.merge_status, "earlier");

    app.dialogs.answer_save_file(dir / "merged.pdf");
    ASSERT_TRUE(app.ui.click(merge_button(), WidgetKind::Button));
    // a.pdf loads, so the message names bad.pdf, which holds only a header. The loader's own text
    // after ": " is only checked to be non-empty.
    const std::string start = "❌ Fehler: Fehler beim Laden von " + (dir / "bad.pdf").string() + ": ";
    EXPECT_EQ(app.state.merge_status.substr(0, start.size()), start);
    EXPECT_GT(app.state.merge_status.size(), start.size());
    EXPECT_NE(app.ui.find(app.state.merge_status, WidgetKind::Label), nullptr);
    // A failed load leaves no output file behind, and the list keeps both entries.
    EXPECT_FALSE(std::filesystem::exists(dir / "merged.pdf"));
    EXPECT_EQ(app.state.merge_files.size(), 2u);
}

TEST(MergeAction, OutputMayReplaceAnInput) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "a.pdf", 2);
    test::make_numbered_pdf(dir / "b.pdf", 1);
    AppHarness app;
    app.state.merge_files = {dir / "a.pdf", dir / "b.pdf"};
    app.ui.frame(2);
    // The output is the first input itself. The result still holds 2 + 1 = 3 pages and passes the
    // qpdf check, so both inputs were read before a.pdf was replaced.
    app.dialogs.answer_save_file(dir / "a.pdf");
    ASSERT_TRUE(app.ui.click(merge_button(), WidgetKind::Button));
    EXPECT_EQ(app.state.merge_status, "✅ Erfolgreich gespeichert: " + (dir / "a.pdf").string());
    EXPECT_TRUE(test::qpdf_check(dir / "a.pdf"));
    EXPECT_EQ(test::poppler_page_count(dir / "a.pdf"), 3);
}

}  // namespace
}  // namespace trovik::app
