/*
 * Tests the Convert panel by drawing its source group, format group and run button through a test
 * UI driver and clicking them as a user would. ConvertHarness builds an AppState with English
 * texts, fake dialogs and a fake link opener, plus a DrawingApp whose callback draws the three
 * parts each frame, so state changes appear in the next frame. Each test scripts the fake dialog's
 * answer before a click, then checks the recorded dialog calls, the state fields the panel writes
 * and the widget layout.
 */
#include "app/convert/convert_panel.hpp"

#include <gtest/gtest.h>

#include "support/fake_services.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_driver.hpp"
#include "ui/ui.hpp"

namespace trovik::app {
namespace {

using test::Where;

// The two framed groups and the run button as the central panel draws them for Convert.
struct ConvertHarness {
    test::FakeFileDialogs dialogs;
    test::FakeLinkOpener links;
    // AppState keeps pointers to dialogs and links. Members are built in declaration order, so
    // those two must stay declared above state.
    AppState state{Config{.language = Language::English, .theme = Theme::System, .default_output_dir = std::nullopt}, &dialogs, &links};
    const UiTexts& texts = ui_texts(Language::English);
    test::UiDriver ui;
    std::unique_ptr<test::DrawingApp> app;

    ConvertHarness() {
        // The callback captures this, so the harness must stay where it was built. It reads state
        // and texts afresh on every frame.
        app = std::make_unique<test::DrawingApp>([this] {
            ui::framed_group([&] {
                convert_input_group(state.convert_file, state.convert_status,
                                    {texts.remove_button, texts.drop_hint, texts.convert_open_button}, *state.dialogs);
            });
            ui::framed_group([&] {
                convert_format_group(state.target_format,
                                     {texts.target_format_label, texts.format_text, texts.format_word, texts.format_excel});
            });
            convert_action(state, texts.convert_button);
        });
        ui.attach(*app);
        // Two frames let the layout settle before tests look up rectangles.
        ui.frame(2);
    }
    // A radio that is not drawn counts as not selected.
    bool selected(std::string_view radio) const {
        auto* found = ui.find(radio, ui::WidgetKind::RadioButton);
        return found && found->selected;
    }
};

TEST(ConvertPanel, SourceBoxChoosesShowsAndRemoves) {
    ConvertHarness h;
    EXPECT_TRUE(h.ui.find(h.texts.drop_hint, ui::WidgetKind::Label));
    // Text is the preselected target format.
    EXPECT_TRUE(h.selected(h.texts.format_text));
    // The source box is centred; the caption and radios stand at one left edge, top to bottom.
    auto* hint = h.ui.find(h.texts.drop_hint, ui::WidgetKind::Label);
    auto* open_button = h.ui.find(h.texts.convert_open_button, ui::WidgetKind::Button);
    ASSERT_TRUE(hint && open_button);
    // Centred within one pixel of the open button below it.
    EXPECT_NEAR(hint->rect.centre().x, open_button->rect.centre().x, 1.0);
    auto* caption = h.ui.find(h.texts.target_format_label, ui::WidgetKind::Label);
    ASSERT_TRUE(caption);
    float previous_y = caption->rect.min.y;
    for (auto radio : {h.texts.format_text, h.texts.format_word, h.texts.format_excel}) {
        auto* found = h.ui.find(radio, ui::WidgetKind::RadioButton);
        ASSERT_TRUE(found) << radio;
        // Each radio shares the caption's left edge and sits lower than the widget before it.
        EXPECT_NEAR(found->rect.min.x, caption->rect.min.x, 1.0) << radio;
        EXPECT_GT(found->rect.min.y, previous_y) << radio;
        previous_y = found->rect.min.y;
    }
    auto* run = h.ui.find(h.texts.convert_button, ui::WidgetKind::Button);
    ASSERT_TRUE(run);
    // With no convert_file, the run button is disabled.
    EXPECT_FALSE(run->enabled);
    h.ui.click(h.texts.convert_button, ui::WidgetKind::Button);  // disabled: no dialog opens
    EXPECT_TRUE(h.dialogs.calls().empty());

    h.state.convert_status = "old";
    // The fake answers the next pick-file call, so the answer must be set before the click that
    // opens it.
    h.dialogs.answer_pick_file(std::filesystem::path("/in/report.pdf"));
    h.ui.click(h.texts.convert_open_button, ui::WidgetKind::Button);
    h.ui.frame();
    ASSERT_EQ(h.dialogs.calls().size(), 1u);
    EXPECT_EQ(h.dialogs.calls()[0].filter->name, "PDF");
    EXPECT_EQ(h.dialogs.calls()[0].filter->extensions, std::vector<std::string>{"pdf"});
    EXPECT_EQ(h.state.convert_file, std::filesystem::path("/in/report.pdf"));
    // Choosing a file clears any earlier status.
    EXPECT_EQ(h.state.convert_status, "");
    auto labels = h.ui.labels();
    // The chosen file is shown by its file name only, with the prefix written here.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "📄 report.pdf"), labels.end());
    auto* name = h.ui.find("📄 report.pdf");
    auto* remove = h.ui.find(h.texts.remove_button, ui::WidgetKind::Button);
    auto* open = h.ui.find(h.texts.convert_open_button, ui::WidgetKind::Button);
    ASSERT_TRUE(name && remove && open);
    // Name, remove and open stack downward in that order.
    EXPECT_LT(name->rect.min.y, remove->rect.min.y);
    EXPECT_LT(remove->rect.min.y, open->rect.min.y);

    // A cancelled dialog changes nothing.
    h.state.convert_status = "kept";
    h.dialogs.answer_pick_file(std::nullopt);
    h.ui.click(h.texts.convert_open_button, ui::WidgetKind::Button);
    EXPECT_EQ(h.state.convert_file, std::filesystem::path("/in/report.pdf"));
    EXPECT_EQ(h.state.convert_status, "kept");

    // Removing clears both the file and the status, and the drop hint returns.
    h.ui.click(h.texts.remove_button, ui::WidgetKind::Button);
    h.ui.frame();
    EXPECT_FALSE(h.state.convert_file);
    EXPECT_EQ(h.state.convert_status, "");
    EXPECT_TRUE(h.ui.find(h.texts.drop_hint, ui::WidgetKind::Label));
}

TEST(ConvertPanel, RadiosPickTheFormatAndTheActionRunsIt) {
    test::TempDir dir;
    // Two pages whose text comes out as Page 1 and Page 2, as the text conversion below shows.
    test::make_numbered_pdf(dir / "in.pdf", 2);
    ConvertHarness h;
    h.state.convert_file = dir / "in.pdf";
    h.ui.frame(2);  // the source box grows; let the layout settle before aiming
    h.ui.click(h.texts.format_excel, ui::WidgetKind::RadioButton);
    h.ui.frame();
    EXPECT_EQ(h.state.target_format, TargetFormat::Excel);
    EXPECT_TRUE(h.selected(h.texts.format_excel));
    EXPECT_FALSE(h.selected(h.texts.format_text));

    // Cancelled: an earlier status line stays.
    h.state.convert_status = "earlier";
    h.dialogs.answer_save_file(std::nullopt);
    h.ui.click(h.texts.convert_button, ui::WidgetKind::Button);
    ASSERT_EQ(h.dialogs.calls().size(), 1u);
    // Excel gives the xlsx filter and proposes converted.xlsx. There is no start folder because
    // default_output_dir is nullopt.
    EXPECT_EQ(h.dialogs.calls()[0].filter->name, "Excel Tabelle");
    EXPECT_EQ(h.dialogs.calls()[0].filter->extensions, std::vector<std::string>{"xlsx"});
    EXPECT_EQ(h.dialogs.calls()[0].proposed_name, "converted.xlsx");
    EXPECT_FALSE(h.dialogs.calls()[0].start_folder);
    EXPECT_EQ(h.state.convert_status, "earlier");

    h.ui.click(h.texts.format_text, ui::WidgetKind::RadioButton);
    h.dialogs.answer_save_file(dir / "out.txt");
    h.ui.click(h.texts.convert_button, ui::WidgetKind::Button);
    EXPECT_EQ(h.dialogs.calls().back().proposed_name, "converted.txt");
    EXPECT_EQ(h.dialogs.calls().back().filter->name, "Text Datei");
    // On success the status holds the output path. The page texts are joined by one newline, with
    // none trailing.
    EXPECT_EQ(h.state.convert_status, "✅ Erfolgreich: " + (dir / "out.txt").string());
    EXPECT_EQ(test::read_bytes(dir / "out.txt"), "Page 1\nPage 2");
    EXPECT_EQ(h.state.convert_file, dir / "in.pdf");
    EXPECT_EQ(h.state.target_format, TargetFormat::Text);

    h.ui.click(h.texts.format_word, ui::WidgetKind::RadioButton);
    // A missing input fails with the PDF load error, and no output file is made even though a save
    // path was chosen.
    h.state.convert_file = dir / "missing.pdf";
    h.dialogs.answer_save_file(dir / "out.docx");
    h.ui.click(h.texts.convert_button, ui::WidgetKind::Button);
    EXPECT_EQ(h.dialogs.calls().back().filter->name, "Word Dokument");
    EXPECT_EQ(h.state.convert_status.rfind("❌ Fehler: Failed to load PDF: ", 0), 0u) << h.state.convert_status;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.docx"));
}

}  // namespace
}  // namespace trovik::app
