// The Create button, from the list to the written file and the status line.
#include "app/create/create_action.hpp"

#include <gtest/gtest.h>

#include "app/app_harness.hpp"
#include "formats/picture_fixtures.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using ui::WidgetKind;
using Paths = std::vector<std::filesystem::path>;
using Strings = std::vector<std::string>;

// Clicks and lookups in these tests go by this English label.
std::string_view create_button() { return ui_texts(Language::English).create_button; }

// Switches to Create mode and draws two frames, so the Create widgets exist and are laid out
// before any lookup.
AppHarness& in_create_mode(AppHarness& app) {
    app.state.mode = Mode::Create;
    app.ui.frame(2);
    return app;
}

TEST(CreateAction, ButtonIsEnabledFromOneFileOn) {
    AppHarness app;
    in_create_mode(app);
    // With an empty list the button is disabled: the click is taken but opens no dialog and sets
    // no status.
    EXPECT_FALSE(app.get(create_button(), WidgetKind::Button).enabled);
    ASSERT_TRUE(app.ui.click(create_button(), WidgetKind::Button));
    EXPECT_TRUE(app.dialogs.calls().empty());
    EXPECT_TRUE(app.state.create_status.empty());

    // A single path is enough to enable the button, even one the test never writes.
    app.state.create_files = {"/d/a.txt"};
    app.ui.frame(2);
    EXPECT_TRUE(app.get(create_button(), WidgetKind::Button).enabled);
}

TEST(CreateAction, CreatesThePdfFromTheAddedFilesAndShowsItInTheSameFrame) {
    test::TempDir dir;
    // A PNG of one colour, which is checked later at the rendered page centre within 2 per
    // channel.
    test::write_bytes(dir / "photo.png", test::png_bytes(8, 6, 3, {20, 90, 200, 0}));
    test::write_bytes(dir / "notes.txt", "Dear reader,\nthis is Trovik.\n");
    AppHarness app;
    in_create_mode(app);
    // Both files come through the fake add-files dialog in this order, and the page order follows
    // it.
    app.dialogs.answer_pick_files(Paths{dir / "photo.png", dir / "notes.txt"});
    ASSERT_TRUE(app.ui.click(ui_texts(Language::English).add_files_button, WidgetKind::Button));
    app.ui.frame(2);

    // The test does not create the made subfolder before saving into it.
    const std::filesystem::path out = dir / "made" / "new_doc.pdf";
    app.save_through(create_button(), out);

    // The first call is the add-files pick and the second is the save.
    ASSERT_EQ(app.dialogs.calls().size(), 2u);
    test::expect_pdf_save_dialog(app.dialogs.calls()[1], "new_doc.pdf");

    const std::string status = "✅ PDF erstellt: " + out.string();
    EXPECT_EQ(app.state.create_status, status);
    const auto* line = app.ui.find(status, WidgetKind::Label);
    ASSERT_NE(line, nullptr);
    // The status label is already drawn below the Create button in the frame of the click.
    EXPECT_GT(line->rect.min.y, app.get(create_button(), WidgetKind::Button).rect.max.y);

    std::string why;
    EXPECT_TRUE(test::qpdf_check(out, &why)) << why;
    // Both pages are 595 x 842. The picture page has no text, and the text page has the file's
    // lines without the trailing newline.
    EXPECT_EQ(test::page_sizes(out), (Strings{"595 x 842", "595 x 842"}));
    EXPECT_EQ(test::page_texts(out), (Strings{"", "Dear reader,\nthis is Trovik."}));
    const test::Rgb centre = test::rendered_centre(out, 1);
    EXPECT_NEAR(centre.r, 20, 2);
    EXPECT_NEAR(centre.g, 90, 2);
    EXPECT_NEAR(centre.b, 200, 2);
    // The list stays, so the same creation can run again at once.
    EXPECT_EQ(app.state.create_files, (Paths{dir / "photo.png", dir / "notes.txt"}));
}

TEST(CreateAction, CancelChangesNothingAndAFailureIsShownWithoutAFile) {
    test::TempDir dir;
    // Text under a .png name, so creation fails and names the file.
    test::write_bytes(dir / "fake.png", "not a picture");
    AppHarness app;
    in_create_mode(app);
    app.state.create_files = {dir / "fake.png"};
    app.state.create_status = "earlier";
    app.ui.frame(2);

    app.dialogs.answer_save_file(std::nullopt);
    ASSERT_TRUE(app.ui.click(create_button(), WidgetKind::Button));
    EXPECT_EQ(app.state.create_status, "earlier");

    app.dialogs.answer_save_file(dir / "out.pdf");
    ASSERT_TRUE(app.ui.click(create_button(), WidgetKind::Button));
    EXPECT_EQ(app.state.create_status, "❌ Fehler: " + (dir / "fake.png").string() + " is not a PNG picture");
    EXPECT_NE(app.ui.find(app.state.create_status, WidgetKind::Label), nullptr);
    // A failed creation leaves no output file and keeps the list.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    EXPECT_EQ(app.state.create_files, Paths{dir / "fake.png"});
}

TEST(CreateAction, FilesPassedOverAreNamedInTheStatus) {
    test::TempDir dir;
    test::write_bytes(dir / "notes.txt", "kept");
    test::write_bytes(dir / "report.pdf", "%PDF-1.4");
    test::write_bytes(dir / "table.docx", "PK");
    AppHarness app;
    in_create_mode(app);
    // The PDF and docx inputs are passed over and listed by file name after the output path. Only
    // notes.txt makes a page.
    app.state.create_files = {dir / "report.pdf", dir / "notes.txt", dir / "table.docx"};
    app.ui.frame(2);
    app.dialogs.answer_save_file(dir / "out.pdf");
    ASSERT_TRUE(app.ui.click(create_button(), WidgetKind::Button));
    EXPECT_EQ(app.state.create_status,
              "✅ PDF erstellt: " + (dir / "out.pdf").string() + " (übersprungen: report.pdf, table.docx)");
    EXPECT_EQ(test::page_texts(dir / "out.pdf"), Strings{"kept"});

    // Nothing to make a page of: a failure, and no file.
    app.state.create_files = {dir / "report.pdf"};
    app.dialogs.answer_save_file(dir / "none.pdf");
    ASSERT_TRUE(app.ui.click(create_button(), WidgetKind::Button));
    EXPECT_EQ(app.state.create_status, "❌ Fehler: No page for " + (dir / "none.pdf").string() +
                                           ": every input was passed over: " + (dir / "report.pdf").string() +
                                           " (not a picture or text file)");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
}

TEST(CreateAction, SaveDialogStartsInTheDefaultOutputFolder) {
    test::TempDir dir;
    test::write_bytes(dir / "a.txt", "a");
    struct Case {
        std::optional<std::filesystem::path> folder;
        std::optional<std::filesystem::path> start;
    };
    // A set folder becomes the dialog's start. An empty path and no folder both give no start
    // folder.
    const Case cases[] = {
        {dir.path(), dir.path()},
        {std::filesystem::path(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        AppHarness app;
        app.state.config.default_output_dir = c.folder;
        app.state.create_files = {dir / "a.txt"};
        in_create_mode(app);
        app.dialogs.answer_save_file(std::nullopt);
        ASSERT_TRUE(app.ui.click(create_button(), WidgetKind::Button));
        ASSERT_EQ(app.dialogs.calls().size(), 1u);
        EXPECT_EQ(app.dialogs.calls()[0].start_folder, c.start);
        // A cancelled save leaves an empty status empty.
        EXPECT_TRUE(app.state.create_status.empty());
    }
}

}  // namespace
}  // namespace trovik::app
