// Files dropped on the window, in every mode.
#include "app/dropped_files.hpp"

#include <gtest/gtest.h>

#include "app/app_harness.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using ui::WidgetKind;
using Paths = std::vector<std::filesystem::path>;

struct DropApp : AppHarness {
    explicit DropApp(Mode m, Language language = Language::English) : AppHarness(test::config_in(language)) {
        state.mode = m;
        ui.frame();
    }
    void drop(Paths paths) {
        ui.drop(std::move(paths));
        ui.frame();
    }
};

TEST(DroppedFiles, MergeTakesPdfsOnceAndCreateTakesEverything) {
    struct Case {
        const char* what;
        Paths dropped;
        Paths merge;   // merge_files after the drop into an empty Merge list
        Paths create;  // create_files after the same drop in Create
    };
    const Case cases[] = {
        {"same PDF twice", {"/d/a.pdf", "/d/a.pdf"}, {"/d/a.pdf"}, {"/d/a.pdf"}},
        {"both separators", {R"(C:\d\a.pdf)", "C:/d/a.pdf"}, {R"(C:\d\a.pdf)"}, {R"(C:\d\a.pdf)"}},
        {"capital extension", {"/d/A.PDF"}, {}, {"/d/A.PDF"}},
        {"dot name", {"/d/.pdf"}, {}, {"/d/.pdf"}},
        {"other files", {"/d/pic.jpg", "/d/notes.txt", "/d/b.pdf"}, {"/d/b.pdf"},
         {"/d/pic.jpg", "/d/notes.txt", "/d/b.pdf"}},
        {"folder and drive root", {"/d/folder", R"(C:\)"}, {}, {"/d/folder", R"(C:\)"}},
        {"entry without a path", {"", "/d/a.pdf"}, {"/d/a.pdf"}, {"/d/a.pdf"}},
    };
    for (const Case& c : cases) {
        DropApp merge(Mode::Merge);
        merge.drop(c.dropped);
        EXPECT_EQ(merge.state.merge_files, c.merge) << c.what;
        EXPECT_TRUE(merge.state.create_files.empty()) << c.what;
        DropApp create(Mode::Create);
        create.drop(c.dropped);
        EXPECT_EQ(create.state.create_files, c.create) << c.what;
        EXPECT_TRUE(create.state.merge_files.empty()) << c.what;
    }

    // Appended behind what is listed, against the whole list; shown in the frame of the drop.
    DropApp app(Mode::Create);
    app.state.create_files = {"/d/a.pdf"};
    app.drop({"/d//a.pdf", "/d/b.png"});
    EXPECT_EQ(app.state.create_files, (Paths{"/d/a.pdf", "/d/b.png"}));
    EXPECT_NE(app.ui.find("2. b.png", WidgetKind::Label), nullptr);
    app.drop({R"(C:\)"});
    app.ui.frame();
    EXPECT_NE(app.ui.find(R"(3. C:\)", WidgetKind::Label), nullptr);
}

TEST(DroppedFiles, SplitTakesTheFileAndLoadsItsCountOrKeepsTheOldOnFailure) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "twelve.pdf", 12);
    test::write_bytes(dir / "broken.pdf", "not a PDF at all");

    DropApp app(Mode::Split, Language::German);
    app.state.split_ranges = {{1, 2}, {3, 4}};
    app.drop({dir / "twelve.pdf"});
    EXPECT_EQ(app.state.split_file, dir / "twelve.pdf");
    EXPECT_EQ(app.state.split_page_count, 12u);
    EXPECT_EQ(app.state.split_status, "Geladen: 12 Seiten");
    EXPECT_TRUE(app.state.split_ranges.empty());
    EXPECT_NE(app.ui.find("Geladen: 12 Seiten", WidgetKind::Label), nullptr);  // in the frame of the drop

    // A PDF that cannot be read is reported as the open button reports it; the file, its
    // count, its grid and the ranges stay.
    app.state.split_ranges = {{5, 6}};
    app.drop({dir / "broken.pdf"});
    EXPECT_EQ(app.state.split_file, dir / "twelve.pdf");
    EXPECT_EQ(app.state.split_page_count, 12u);
    EXPECT_TRUE(app.state.split_status.starts_with("Fehler: Error loading PDF: ")) << app.state.split_status;
    EXPECT_EQ(app.state.split_ranges, (std::vector<pdf::PageRange>{{5, 6}}));
    EXPECT_NE(app.ui.find(app.state.split_status, WidgetKind::Label), nullptr);  // in the frame of the drop
    EXPECT_NE(app.ui.find("📄 twelve.pdf", WidgetKind::Label), nullptr);
    EXPECT_EQ(app.ui.of_kind(WidgetKind::Cell, "").size(), 12u);

    // Not a PDF by its name: ignored, even when its content is one.
    const StatusLine before = app.state.split_status;
    std::filesystem::copy_file(dir / "twelve.pdf", dir / "twelve.PDF");
    app.drop({dir / "twelve.PDF"});
    EXPECT_EQ(app.state.split_file, dir / "twelve.pdf");
    EXPECT_EQ(app.state.split_status, before);
}

TEST(DroppedFiles, OrganizeSetsThePageOrderAndThePagelessPdfGivesNone) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "three.pdf", 3);
    test::write_bytes(dir / "empty.pdf", test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                         "<< /Type /Pages /Kids [] /Count 0 >>"}));
    DropApp app(Mode::Organize);
    app.state.dragged_index = 7;
    app.drop({dir / "three.pdf"});
    EXPECT_EQ(app.state.organize_file, dir / "three.pdf");
    EXPECT_EQ(app.state.page_order, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(app.state.organize_status, "Loaded: 3 pages");
    EXPECT_EQ(app.state.dragged_index, std::optional<std::uint64_t>{7});  // not touched

    app.drop({dir / "empty.pdf"});
    EXPECT_TRUE(app.state.page_order.empty());
    EXPECT_EQ(app.state.organize_status, "Loaded: 0 pages");

    // A PDF that cannot be read: the error, and the previous file and order stay.
    app.state.page_order = {2, 1};
    app.drop({dir / "missing.pdf"});
    EXPECT_EQ(app.state.organize_file, dir / "empty.pdf");
    EXPECT_EQ(app.state.page_order, (std::vector<std::uint64_t>{2, 1}));
    EXPECT_TRUE(app.state.organize_status.starts_with("Error: Error loading PDF: ")) << app.state.organize_status;
    EXPECT_NE(app.ui.find("📄 empty.pdf", WidgetKind::Label), nullptr);
}

TEST(DroppedFiles, ConvertTakesTheLastPdfAndClearsItsStatus) {
    DropApp app(Mode::Convert);
    app.state.convert_status = "✅ earlier result";
    app.drop({"/d/notes.txt"});
    EXPECT_FALSE(app.state.convert_file);
    EXPECT_EQ(app.state.convert_status, "✅ earlier result");

    app.drop({"/d/one.pdf", "/d/skip.docx", "/d/two.pdf"});
    EXPECT_EQ(app.state.convert_file, std::filesystem::path("/d/two.pdf"));
    EXPECT_TRUE(app.state.convert_status.empty());
    EXPECT_TRUE(app.state.merge_files.empty() && app.state.create_files.empty());
}

}  // namespace
}  // namespace trovik::app
