// The Split panel: ranges marked on the page grid or added by the button, and the split into a
// folder, used through the window as a person would.
#include "app/split/split_panel.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/app_harness.hpp"
#include "app/panel_cells.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using test::DialogKind;
using ui::WidgetKind;
using Ranges = std::vector<PageRange>;

// The English texts, for tests that run SplitApp in its default language and click buttons by
// their English names.
const UiTexts& en() { return ui_texts(Language::English); }

// An AppHarness started in Split mode, with helpers that click a page's cell and read back the
// rows listing the ranges.
struct SplitApp : AppHarness {
    explicit SplitApp(Language language = Language::English) : AppHarness(Mode::Split, language) {}
    // Cells are counted from 0 in drawing order, so page p is cell p - 1; the click lands on the
    // cell's centre. A missing cell fails the test, but the ASSERT returns only from this helper
    // and the caller goes on.
    void click_page(std::uint64_t page) {
        auto cell = ui.find_cell(page - 1);
        ASSERT_TRUE(cell) << "no cell for page " << page;
        ui.click_at(cell->rect.centre());
    }
    // Keeps the labels that begin with the file label and a space, in drawing order, e.g. "File 1:
    // Loaded 4 - 4" in English; the prefix comes from texts(), so it follows the harness's
    // language.
    std::vector<std::string> range_rows() {
        std::vector<std::string> rows;
        for (const auto& w : ui.of_kind(WidgetKind::Label, "")) {
            if (w.text.starts_with(std::string(texts().file_label) + " ")) rows.push_back(w.text);
        }
        return rows;
    }
};

// A range list before and after one step that takes a page number (or the page count).
struct RangeCase {
    // Printed with a failing case.
    const char* what;
    Ranges before;
    // The page that is toggled, or the page count handed to add_page_range.
    std::uint64_t number;
    Ranges after;
};

TEST(SplitRanges, TogglePage) {
    // Each case gives the list before and after one toggle of the page; order in the result is by
    // start, as in "appended, then sorted".
    const RangeCase cases[] = {
        {"page in no range", {}, 4, {{4, 4}}},
        {"appended, then sorted", {{5, 5}}, 4, {{4, 4}, {5, 5}}},
        {"one-page range goes", {{4, 4}, {5, 5}}, 4, {{5, 5}}},
        {"inside splits in two", {{3, 7}}, 5, {{3, 4}, {6, 7}}},
        {"first page shortens", {{3, 7}}, 3, {{4, 7}}},
        {"last page shortens", {{3, 7}}, 7, {{3, 6}}},
        {"only the first range holding it changes", {{1, 5}, {3, 8}}, 4, {{1, 3}, {3, 8}, {5, 5}}},
        {"duplicates: the first one", {{2, 2}, {2, 2}}, 2, {{2, 2}}},
    };
    for (const RangeCase& c : cases) {
        Ranges ranges = c.before;
        // The index of the first range that holds the page, none when no range does. For
        // {{1,5},{3,8}} and page 4 it is 0, so only (1,5) is cut, into (1,3) and (5,5), and (5,5)
        // is sorted after (3,8).
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < ranges.size() && !first; ++i) {
            if (ranges[i].start <= c.number && c.number <= ranges[i].end) first = i;
        }
        toggle_page(ranges, c.number, first);
        EXPECT_EQ(ranges, c.after) << c.what;
    }
}

TEST(SplitRanges, AddPageRange) {
    // The new range starts one past the end of the last range in list order and runs to the page
    // count, clamped so that a last end of 10 with 10 pages gives (10,10). With {{8,9},{2,3}} the
    // last range is (2,3), so the new one is (4,10); with no pages the empty list gets (1,0).
    const RangeCase cases[] = {
        {"empty list: every page", {}, 10, {{1, 10}}},
        {"after the last range", {{1, 4}}, 10, {{1, 4}, {5, 10}}},
        {"last range reaches the end", {{3, 10}}, 10, {{3, 10}, {10, 10}}},
        {"last in list order, not sorted", {{2, 3}, {8, 9}}, 10, {{2, 3}, {8, 9}, {10, 10}}},
        {"after an earlier-starting last range", {{8, 9}, {2, 3}}, 10, {{8, 9}, {2, 3}, {4, 10}}},
        {"no pages", {}, 0, {{1, 0}}},
    };
    for (const RangeCase& c : cases) {
        Ranges ranges = c.before;
        add_page_range(ranges, c.number);
        EXPECT_EQ(ranges, c.after) << c.what;
    }
}

// Equal starts keep their order, in short lists and in long ones alike: the ends record the
// original order.
TEST(SplitRanges, SortIsStableByStartOnly) {
    // Each size builds a list whose starts repeat, so the check covers lists of several lengths.
    for (std::size_t n : {5u, 20u, 21u, 64u}) {
        Ranges ranges;
        // Starts are (n - i) % 4 + 1, so they lie in 1..4; ends are 100 + i and rise with the
        // input position. For n = 5 the starts are 2, 1, 4, 3, 2, so the two ranges starting at 2
        // must come out as (2,100) before (2,104).
        for (std::size_t i = 0; i < n; ++i) ranges.push_back({(n - i) % 4 + 1, 100 + i});
        sort_page_ranges(ranges);
        ASSERT_EQ(ranges.size(), n);
        for (std::size_t i = 1; i < n; ++i) {
            EXPECT_LE(ranges[i - 1].start, ranges[i].start) << n;
            if (ranges[i - 1].start == ranges[i].start) {
                EXPECT_LT(ranges[i - 1].end, ranges[i].end) << n;
            }
        }
    }
}

TEST(SplitRanges, ColourByPosition) {
    // Fixed colours for the first four positions and for position 10, which matches position 0.
    const std::pair<std::size_t, ui::Colour> cases[] = {
        {0, {231, 170, 170, 255}}, {1, {184, 231, 170, 255}}, {2, {170, 197, 231, 255}},
        {3, {231, 170, 209, 255}},
        // After ten ranges the hue comes round again (10 × 0.3 is all but whole).
        {10, {231, 170, 170, 255}},
    };
    for (const auto& [position, colour] : cases) EXPECT_EQ(range_colour(position), colour) << position;
    // Every colour is opaque and none is the grey of a page outside the ranges.
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(range_colour(i).a, 255);
        EXPECT_NE(range_colour(i), page_grey);
    }
}

TEST(SplitPanel, OpenShowsTheFileItsCountAndOneGreyCellPerPage) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "report.final.pdf", 13);
    SplitApp app;
    EXPECT_EQ(cell_count(app.ui), 0u);  // nothing loaded: no grid
    app.open(dir / "report.final.pdf");

    // Opening goes through exactly one file dialog, filtered to the extension "pdf" under the name
    // "PDF".
    ASSERT_EQ(app.dialogs.calls().size(), 1u);
    EXPECT_EQ(app.dialogs.calls()[0].kind, DialogKind::PickFile);
    ASSERT_TRUE(app.dialogs.calls()[0].filter);
    EXPECT_EQ(app.dialogs.calls()[0].filter->name, "PDF");
    EXPECT_EQ(app.dialogs.calls()[0].filter->extensions, std::vector<std::string>{"pdf"});

    EXPECT_EQ(app.state.split_page_count, 13u);
    EXPECT_EQ(app.state.split_status, "Loaded: 13 pages");
    // The labels after the create tab, in drawing order: the file name carries a prefix, and the
    // page count shows twice, once under the name and once as the status line at the end.
    const std::vector<std::string> expected = {
        std::string(en().split_heading), "📄 report.final.pdf", "Loaded: 13 pages",
        std::string(en().select_pages_heading), std::string(en().select_pages_hint),
        std::string(en().manage_ranges_heading), "Loaded: 13 pages"};
    EXPECT_EQ(app.labels_after(en().tab_create, WidgetKind::Selectable), expected);

    EXPECT_EQ(cell_count(app.ui), 13u);
    // Thirteen pages at six per row give rows of 6, 6 and 1.
    EXPECT_EQ(test::cells_per_row(app.ui), (std::vector<std::size_t>{6, 6, 1}));
    const auto first = test::cell_look(app.ui, 0);
    const auto second = test::cell_look(app.ui, 1);
    const auto below = test::cell_look(app.ui, 6);
    ASSERT_TRUE(first && second && below);
    // Cells are 60 by 80 with gaps of 10 both ways, so rows stand 90 apart.
    EXPECT_EQ(first->rect.width(), 60);
    EXPECT_EQ(first->rect.height(), 80);
    EXPECT_EQ(second->rect.min.x - first->rect.max.x, 10);
    EXPECT_EQ(below->rect.min.y - first->rect.max.y, 10);
    // Before any range is marked, every cell is grey with a black outline and shows only its page
    // number, at size 14.
    for (std::size_t k = 0; k < 13; ++k) {
        const auto look = test::cell_look(app.ui, k);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->fill, page_grey) << k;
        EXPECT_EQ(look->outline, (ui::Colour{0, 0, 0, 255})) << k;
        ASSERT_EQ(look->texts.size(), 1u) << k;
        EXPECT_EQ(look->texts[0].text, std::to_string(k + 1));
        EXPECT_EQ(look->texts[0].font_size, 14);
    }
    EXPECT_NE(app.ui.find(std::string(split_grid_id), WidgetKind::Grid), nullptr);
}

TEST(SplitPanel, ClicksOnCellsMarkRangesShownFromTheNextFrame) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "doc.pdf", 8);
    SplitApp app;
    app.open(dir / "doc.pdf");

    // The state changes during the click, before the grid is drawn again.
    app.click_page(4);
    EXPECT_EQ(app.state.split_ranges, (Ranges{{4, 4}}));
    // The clicked cell keeps the colour it had when the click came.
    EXPECT_EQ(test::cell_look(app.ui, 3)->fill, page_grey);
    // From the next frame the cell takes the first range's colour and a second, smaller text
    // naming the file it goes to.
    app.ui.frame();
    auto four = test::cell_look(app.ui, 3);
    EXPECT_EQ(four->fill, range_colour(0));
    ASSERT_EQ(four->texts.size(), 2u);
    EXPECT_EQ(four->texts[0].text, "4");
    EXPECT_EQ(four->texts[1].text, "File 1");
    EXPECT_EQ(four->texts[1].font_size, 10);
    EXPECT_EQ(four->texts[1].centre.y - four->rect.centre().y, 20) << "twenty below the centre";
    EXPECT_EQ(four->texts[0].centre.y, four->rect.centre().y);
    // The row shows the range's first and last page.
    EXPECT_EQ(app.range_rows(), std::vector<std::string>{"File 1: Loaded 4 - 4"});

    // Page 5 gets its own range, appended after (4,4), so it takes the second colour and "File 2".
    app.click_page(5);
    app.ui.frame();
    EXPECT_EQ(app.state.split_ranges, (Ranges{{4, 4}, {5, 5}}));
    EXPECT_EQ(test::cell_look(app.ui, 4)->fill, range_colour(1));
    EXPECT_EQ(test::cell_look(app.ui, 4)->texts.back().text, "File 2");

    // Page 4 leaves: page 5's range becomes the first.
    app.click_page(4);
    // Removing (4,4) leaves (5,5) first in the list, so it takes colour 0 and "File 1".
    app.ui.frame();
    EXPECT_EQ(app.state.split_ranges, (Ranges{{5, 5}}));
    EXPECT_EQ(test::cell_look(app.ui, 3)->fill, page_grey);
    EXPECT_EQ(test::cell_look(app.ui, 3)->texts.size(), 1u);
    EXPECT_EQ(test::cell_look(app.ui, 4)->fill, range_colour(0));
    EXPECT_EQ(test::cell_look(app.ui, 4)->texts.back().text, "File 1");

    // Overlapping ranges: a page shows the first range that holds it.
    app.state.split_ranges = {{1, 5}, {3, 8}};
    app.ui.frame();
    for (std::size_t k = 0; k < 8; ++k) {
        // Pages 1 to 5 lie in (1,5), the first range; pages 6 to 8 lie only in (3,8).
        const ui::Colour expected = k < 5 ? range_colour(0) : range_colour(1);
        EXPECT_EQ(test::cell_look(app.ui, k)->fill, expected) << k;
        EXPECT_EQ(test::cell_look(app.ui, k)->texts.back().text, k < 5 ? "File 1" : "File 2") << k;
    }
    // A click through the grid gives the same split of the first holding range as the TogglePage
    // case.
    app.click_page(4);
    EXPECT_EQ(app.state.split_ranges, (Ranges{{1, 3}, {3, 8}, {5, 5}}));
}

TEST(SplitPanel, RangeRowsAddAndRemove) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "doc.pdf", 10);
    SplitApp app(Language::German);
    app.open(dir / "doc.pdf");
    const UiTexts& de = app.texts();

    // On an empty list the button adds every page, 1 to 10.
    ASSERT_TRUE(app.ui.click(de.add_range_button, WidgetKind::Button));
    app.ui.frame();
    EXPECT_EQ(app.state.split_ranges, (Ranges{{1, 10}}));
    // Set directly so the two clicks that follow start from (1,4): the first adds (5,10), and the
    // second adds (10,10) because that last end already reaches the count.
    app.state.split_ranges = {{1, 4}};
    app.ui.frame();
    // Each new row moves the buttons down; a person aims at where they are now.
    ASSERT_TRUE(app.ui.click(de.add_range_button, WidgetKind::Button));
    app.ui.frame();
    ASSERT_TRUE(app.ui.click(de.add_range_button, WidgetKind::Button));
    app.ui.frame();
    EXPECT_EQ(app.state.split_ranges, (Ranges{{1, 4}, {5, 10}, {10, 10}}));
    EXPECT_EQ(app.range_rows(), (std::vector<std::string>{"Datei 1: Geladen 1 - 4", "Datei 2: Geladen 5 - 10",
                                                          "Datei 3: Geladen 10 - 10"}));
    // The remove button of each row stands to the right of its label, on the same row.
    const auto& row = app.get("Datei 2: Geladen 5 - 10", WidgetKind::Label);
    // The second remove button belongs to the second row.
    const auto& remove = app.get(de.remove_button, test::Where(WidgetKind::Button).at(1));
    // Its left edge lies past the label's right edge, and the two overlap vertically.
    EXPECT_GT(remove.rect.min.x, row.rect.max.x);
    EXPECT_LT(remove.rect.min.y, row.rect.max.y);
    EXPECT_GT(remove.rect.max.y, row.rect.min.y);

    // Row 2 of 3 goes after the rows are drawn; the others are numbered 1 and 2.
    ASSERT_TRUE(app.ui.click(de.remove_button, test::Where(WidgetKind::Button).at(1)));
    app.ui.frame();
    EXPECT_EQ(app.state.split_ranges, (Ranges{{1, 4}, {10, 10}}));
    EXPECT_EQ(app.range_rows(), (std::vector<std::string>{"Datei 1: Geladen 1 - 4", "Datei 2: Geladen 10 - 10"}));
    // Page 10's range is now second in the list, so its cell names the second file.
    EXPECT_EQ(test::cell_look(app.ui, 9)->texts.back().text, "Datei 2");

    // The rows are outside the grid's area: many ranges push the buttons down.
    const float split_top = app.get(de.split_button, WidgetKind::Button).rect.min.y;
    // Six more rows must push the split button down by more than twenty per row.
    for (int i = 0; i < 6; ++i) app.state.split_ranges.push_back({1, 1});
    app.ui.frame();
    EXPECT_GT(app.get(de.split_button, WidgetKind::Button).rect.min.y, split_top + 6 * 20);
}

TEST(SplitPanel, SplitsIntoTheChosenFolderOneFilePerRange) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "report.final.pdf", 9);
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    // A file named like the second part is already in the folder, so the split asks once before
    // replacing it.
    test::write_bytes(out / "report.final_2.pdf", "old content");
    SplitApp app;
    app.open(dir / "report.final.pdf");

    // (1, 9) from the button, then pages 4 and 7 cut out of it: three ranges.
    ASSERT_TRUE(app.ui.click(en().add_range_button, WidgetKind::Button));
    app.ui.frame();
    app.click_page(4);
    app.click_page(7);
    app.ui.frame();
    // (1,9) cut at page 4 gives (1,3) and (5,9); cut at page 7, (5,9) becomes (5,6) and (8,9).
    ASSERT_EQ(app.state.split_ranges, (Ranges{{1, 3}, {5, 6}, {8, 9}}));
    // Numbering follows the list, not the pages: the last range comes first.
    app.state.split_ranges = {{8, 9}, {1, 3}, {5, 6}};
    app.ui.frame();

    // Both answers are set before the click, since the split asks for the folder and the
    // confirmation while the click is handled.
    app.dialogs.answer_pick_folder(out);
    app.confirm.answer(true);  // report.final_2.pdf is there already
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    ASSERT_EQ(app.dialogs.calls().size(), 2u);
    EXPECT_EQ(app.dialogs.calls()[1].kind, DialogKind::PickFolder);
    EXPECT_EQ(app.dialogs.calls()[1].start_folder, dir.path()) << "opens beside the source";
    ASSERT_EQ(app.confirm.asked().size(), 1u);
    // Only the taken name is listed in the question.
    EXPECT_EQ(app.confirm.asked()[0].details, "report.final_2.pdf");
    EXPECT_EQ(app.state.split_status, "✅ 3 Dateien erstellt");
    EXPECT_NE(app.ui.find("✅ 3 Dateien erstellt", WidgetKind::Label), nullptr) << "in the frame of the click";
    // Splitting leaves the range list as it was.
    EXPECT_EQ(app.state.split_ranges, (Ranges{{8, 9}, {1, 3}, {5, 6}}));

    struct Expected {
        const char* name;
        int first;
        int last;
    };
    // Part k holds the k-th range in list order: _1 holds pages 8 and 9, _2 pages 1 to 3.
    for (const Expected& e : {Expected{"report.final_1.pdf", 8, 9}, Expected{"report.final_2.pdf", 1, 3},
                              Expected{"report.final_3.pdf", 5, 6}}) {
        const std::filesystem::path file = out / e.name;
        std::string why;
        EXPECT_TRUE(test::qpdf_check(file, &why)) << e.name << ": " << why;
        ASSERT_EQ(test::poppler_page_count(file), e.last - e.first + 1) << e.name;
        for (int page = e.first; page <= e.last; ++page) {
            // Source page p is page p - first + 1 of its part, e.g. source page 9 is page 2 of
            // report.final_1.pdf.
            const int at = page - e.first + 1;
            EXPECT_NE(test::poppler_text(file, at, at).find(fmt::format("Page {}", page)), std::string::npos)
                << e.name << " page " << at;
        }
    }
    // Exactly three entries remain: the old report.final_2.pdf was replaced, and no other file was
    // written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 3);
}

TEST(SplitPanel, SplitMessagesAndCancelledDialogs) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "doc.pdf", 4);
    SplitApp app;
    app.open(dir / "doc.pdf");

    // No ranges: the message, no dialog.
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    EXPECT_EQ(app.state.split_status, "❌ Keine Bereiche definiert");
    // Only the open's dialog was shown; without ranges no folder is asked for.
    EXPECT_EQ(app.dialogs.calls().size(), 1u);

    // A cancelled folder dialog changes nothing.
    app.click_page(2);
    app.ui.frame();
    // No folder means cancelled; the status keeps the message from the attempt before.
    app.dialogs.answer_pick_folder(std::nullopt);
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    EXPECT_EQ(app.dialogs.calls().size(), 2u);
    EXPECT_EQ(app.state.split_status, "❌ Keine Bereiche definiert");

    // An invalid range is reported after the files of the valid ones before it.
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    // (3,9) reaches past the 4 pages; the parts are written in list order, so doc_1.pdf exists and
    // the error stops the split before doc_2.pdf.
    app.state.split_ranges = {{1, 2}, {3, 9}};
    app.ui.frame();
    app.dialogs.answer_pick_folder(out);
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    EXPECT_EQ(app.state.split_status, "❌ Fehler: Invalid page range: 3-9 (total pages: 4)");
    EXPECT_TRUE(std::filesystem::exists(out / "doc_1.pdf"));
    EXPECT_FALSE(std::filesystem::exists(out / "doc_2.pdf"));
    EXPECT_EQ(app.state.split_ranges, (Ranges{{1, 2}, {3, 9}}));

    // A folder that is not there.
    app.dialogs.answer_pick_folder(dir / "missing");
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    // The splitter's own message follows the translated prefix, and the missing folder is not
    // created.
    EXPECT_TRUE(app.state.split_status.starts_with("❌ Fehler: Error saving split PDF: ")) << app.state.split_status;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(SplitPanel, FailedOpenKeepsTheOldStateAndShowsTheTranslatedError) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "good.pdf", 6);
    test::make_numbered_pdf(dir / "other.pdf", 3);
    test::write_bytes(dir / "broken.pdf", "not a PDF at all");
    SplitApp app(Language::German);
    app.open(dir / "good.pdf");
    app.click_page(2);
    app.click_page(5);
    ASSERT_EQ(app.state.split_ranges, (Ranges{{2, 2}, {5, 5}}));

    // The broken file leaves file, page count and ranges as they were; the status carries the
    // translated prefix and then the loader's message.
    app.open(dir / "broken.pdf");
    EXPECT_EQ(app.state.split_file, dir / "good.pdf");
    EXPECT_EQ(app.state.split_page_count, 6u);
    EXPECT_EQ(app.state.split_ranges, (Ranges{{2, 2}, {5, 5}}));
    EXPECT_TRUE(app.state.split_status.starts_with("Fehler: Error loading PDF: ")) << app.state.split_status;
    EXPECT_NE(app.ui.find(app.state.split_status, WidgetKind::Label), nullptr);
    EXPECT_NE(app.ui.find("📄 good.pdf", WidgetKind::Label), nullptr);
    // The grid of the six pages is still drawn.
    EXPECT_EQ(cell_count(app.ui), 6u);

    // Cancelled: nothing changes.
    const StatusLine before = app.state.split_status;
    app.dialogs.answer_pick_file(std::nullopt);
    ASSERT_TRUE(app.ui.click(app.texts().open_pdf_button, WidgetKind::Button));
    EXPECT_EQ(app.state.split_status, before);
    EXPECT_EQ(app.state.split_file, dir / "good.pdf");

    // Another PDF that loads: its own count, no ranges, shown in the frame of the click.
    app.dialogs.answer_pick_file(dir / "other.pdf");
    ASSERT_TRUE(app.ui.click(app.texts().open_pdf_button, WidgetKind::Button));
    EXPECT_EQ(app.state.split_file, dir / "other.pdf");
    EXPECT_EQ(app.state.split_page_count, 3u);
    // A file that loads drops the ranges of the one before.
    EXPECT_TRUE(app.state.split_ranges.empty());
    EXPECT_EQ(app.state.split_status, "Geladen: 3 Seiten");
    EXPECT_NE(app.ui.find("📄 other.pdf", WidgetKind::Label), nullptr);
}

TEST(SplitPanel, PagelessPdfShowsNoCellsAndItsAddedRangeIsRefused) {
    test::TempDir dir;
    // A catalog whose page tree has no kids and a count of 0.
    test::write_bytes(dir / "empty.pdf", test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                         "<< /Type /Pages /Kids [] /Count 0 >>"}));
    SplitApp app;
    app.open(dir / "empty.pdf");
    EXPECT_EQ(app.state.split_status, "Loaded: 0 pages");
    EXPECT_EQ(cell_count(app.ui), 0u);
    // With no pages the button adds (1,0), as in the AddPageRange case.
    ASSERT_TRUE(app.ui.click(en().add_range_button, WidgetKind::Button));
    EXPECT_EQ(app.state.split_ranges, (Ranges{{1, 0}}));
    app.ui.frame(2);  // the new row settles
    app.dialogs.answer_pick_folder(dir.path());
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    // The range is refused when the split runs, not when it is added.
    EXPECT_EQ(app.state.split_status, "❌ Fehler: Invalid page range: 1-0 (total pages: 0)");
}

// A long document scrolls inside the grid's area; the rows below it are not drawn until the
// grid is scrolled to them, and a page there is marked like any other.
TEST(SplitPanel, GridScrollsFromItsMaximumHeight) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "long.pdf", 60);
    SplitApp app;
    app.open(dir / "long.pdf");
    const auto areas = app.ui.of_kind(WidgetKind::ScrollArea, "");
    ASSERT_EQ(areas.size(), 2u);  // the grid's, then the arm's
    // The area is 300 high while the grid of 60 pages takes 10 rows: 10 × 90 − 10 = 890.
    EXPECT_EQ(areas[0].rect.height(), 300);
    EXPECT_EQ(app.get(std::string(split_grid_id), WidgetKind::Grid).rect.height(), 10 * 90 - 10);
    const std::size_t in_view = cell_count(app.ui);
    // At 90 per row a 300-high area meets four or five rows, which is 24 to 30 cells at six per
    // row.
    EXPECT_GE(in_view, 24u);
    EXPECT_LE(in_view, 30u);
    for (std::size_t k = 0; k < in_view; ++k) {
        EXPECT_TRUE(app.ui.find_cell(k)->visible) << k;
        EXPECT_EQ(test::cell_look(app.ui, k)->texts.at(0).text, std::to_string(k + 1));
    }

    // A large turn reaches the end of the grid, so the last cell drawn is page 60, inside the
    // area.
    test::wheel(app.ui, areas[0].rect.centre(), -100);
    app.ui.frame();
    const std::size_t drawn = cell_count(app.ui);
    ASSERT_GE(drawn, 24u);
    const auto last = test::cell_look(app.ui, drawn - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->texts.at(0).text, "60");
    EXPECT_TRUE(app.ui.find_cell(drawn - 1)->visible);
    EXPECT_LE(last->rect.max.y, areas[0].rect.max.y);
    // Cells are indexed among those drawn, so page 60 is cell drawn − 1 here, not cell 59.
    app.ui.click_at(last->rect.centre());
    EXPECT_EQ(app.state.split_ranges, (Ranges{{60, 60}}));
    app.ui.frame();
    EXPECT_EQ(test::cell_look(app.ui, drawn - 1)->fill, range_colour(0));
    EXPECT_EQ(test::cell_look(app.ui, drawn - 1)->texts.back().text, "File 1");
}

// Thirty pages and three ranges reach below the 900 x 700 window. The arm scrolls under the
// fixed header and tabs, so a turn of the wheel brings the split button and the status line
// into reach, and the button works there.
TEST(SplitPanel, ArmScrollsSoTheSplitButtonIsReachableInTheWindow) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "thirty.pdf", 30);
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    SplitApp app(Language::German);
    const UiTexts& de = app.texts();
    app.open(dir / "thirty.pdf");
    // Three one-page ranges add three rows below the grid.
    app.click_page(3);
    app.click_page(8);
    app.click_page(12);
    app.ui.frame();
    ASSERT_EQ(app.state.split_ranges, (Ranges{{3, 3}, {8, 8}, {12, 12}}));
    const ui::Rect tab = app.get(de.tab_split, WidgetKind::Selectable).rect;
    // Before the wheel turns, the split button is not visible.
    ASSERT_FALSE(app.get(de.split_button, WidgetKind::Button).visible) << "the arm fits; the test shows nothing";

    // The wheel over the file name, outside the grid, which would scroll only itself.
    test::wheel(app.ui, app.get("📄 thirty.pdf", WidgetKind::Label).rect.centre(), -30);
    app.ui.frame();
    const auto& button = app.get(de.split_button, WidgetKind::Button);
    EXPECT_TRUE(button.visible);
    // 700 is the window's height, so the button lies inside the window.
    EXPECT_LE(button.rect.max.y, 700);
    // The count label under the file name shows the same text; the status line is the second.
    const auto& status = app.get("Geladen: 30 Seiten", test::Where(WidgetKind::Label).at(1));
    EXPECT_TRUE(status.visible);
    EXPECT_LE(status.rect.max.y, 700);
    EXPECT_EQ(app.get(de.tab_split, WidgetKind::Selectable).rect, tab) << "the tabs stay where they were";

    // The button is clicked where it now stands, after the scroll.
    app.dialogs.answer_pick_folder(out);
    ASSERT_TRUE(app.ui.click(de.split_button, WidgetKind::Button));
    EXPECT_EQ(app.state.split_status, "✅ 3 Dateien erstellt");
    EXPECT_TRUE(app.get("✅ 3 Dateien erstellt", WidgetKind::Label).visible);
    // Each range is one page, so each part has one page.
    for (const char* name : {"thirty_1.pdf", "thirty_2.pdf", "thirty_3.pdf"}) {
        EXPECT_EQ(test::poppler_page_count(out / name), 1) << name;
    }
}

// Files of the output names already in the folder are replaced only after one question that
// names them; declining is a clean cancel, as a cancelled folder dialog is.
TEST(SplitPanel, AsksOnceBeforeReplacingFilesAndNoIsACleanCancel) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "doc.pdf", 6);
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    // doc_1 and doc_3 match parts of the three ranges, while doc.pdf matches none of the part
    // names.
    test::write_bytes(out / "doc_1.pdf", "first of an earlier split");
    test::write_bytes(out / "doc_3.pdf", "an unrelated file");
    test::write_bytes(out / "doc.pdf", "not one of the names");
    SplitApp app(Language::German);
    const UiTexts& de = app.texts();
    app.open(dir / "doc.pdf");
    // Ranges are set directly; two frames let the new rows settle before the click.
    app.state.split_ranges = {{1, 2}, {3, 4}, {5, 6}};
    app.ui.frame(2);
    // Kept so the status can be compared after the answer no.
    const StatusLine loaded = app.state.split_status;

    app.dialogs.answer_pick_folder(out);
    app.confirm.answer(false);
    ASSERT_TRUE(app.ui.click(de.split_button, WidgetKind::Button));
    ASSERT_EQ(app.confirm.asked().size(), 1u);
    const platform::ConfirmQuestion& asked = app.confirm.asked()[0];
    EXPECT_EQ(asked.question, de.overwrite_question);
    // The taken names only, one per line, in part order; doc_2.pdf is absent and so not named.
    EXPECT_EQ(asked.details, "doc_1.pdf\ndoc_3.pdf");
    EXPECT_EQ(asked.yes, "Ersetzen");
    EXPECT_EQ(asked.no, "Abbrechen");
    // Declining leaves status and files exactly as a cancelled folder dialog would.
    EXPECT_EQ(app.state.split_status, loaded);
    EXPECT_EQ(test::read_bytes(out / "doc_1.pdf"), "first of an earlier split");
    EXPECT_EQ(test::read_bytes(out / "doc_3.pdf"), "an unrelated file");
    EXPECT_FALSE(std::filesystem::exists(out / "doc_2.pdf")) << "nothing is written on a no";

    app.dialogs.answer_pick_folder(out);
    app.confirm.answer(true);
    ASSERT_TRUE(app.ui.click(de.split_button, WidgetKind::Button));
    // A second question, since doc_1.pdf and doc_3.pdf are still there.
    EXPECT_EQ(app.confirm.asked().size(), 2u);
    EXPECT_EQ(app.state.split_status, "✅ 3 Dateien erstellt");
    for (const char* name : {"doc_1.pdf", "doc_2.pdf", "doc_3.pdf"}) {
        EXPECT_EQ(test::poppler_page_count(out / name), 2) << name;
    }
    // A file whose name is not a part name stays untouched.
    EXPECT_EQ(test::read_bytes(out / "doc.pdf"), "not one of the names");

    // A folder without those names: no question.
    const std::filesystem::path fresh = dir / "fresh";
    std::filesystem::create_directories(fresh);
    app.dialogs.answer_pick_folder(fresh);
    ASSERT_TRUE(app.ui.click(de.split_button, WidgetKind::Button));
    // The count of questions stays at two: the fresh folder raised none, and the split still wrote
    // its parts.
    EXPECT_EQ(app.confirm.asked().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(fresh / "doc_3.pdf"));
}

// The question names exactly the files the split goes on to replace: the parts of a source
// with leading dots lose them, and a name that is not UTF-8 keeps its own bytes, so a file that
// merely looks alike is neither asked about nor touched.
TEST(SplitPanel, AsksAboutExactlyThePartsTheSplitterWrites) {
    // In each case the source's leading dots are dropped from the part name, and a byte that is
    // not UTF-8 shows in the question as U+FFFD while the file keeps the byte itself.
    const struct {
        std::string source;
        std::string part;          // the splitter's first part
        std::string asked;         // how the question shows it
        std::string look_alike;    // another name, not a part
    } cases[] = {
        {".hidden.pdf", "hidden_1.pdf", "hidden_1.pdf", ".hidden_1.pdf"},
        {"bad\xff.pdf", "bad\xff_1.pdf", "bad\uFFFD_1.pdf", "bad\xfe_1.pdf"},
        {"..two.dots.pdf", "two.dots_1.pdf", "two.dots_1.pdf", "..two.dots_1.pdf"},
    };
    for (const auto& c : cases) {
        // Failures of a case are labelled with its part name.
        SCOPED_TRACE(c.part);
        // Each case gets its own folder, so the files of one case cannot meet another.
        test::TempDir dir;
        test::make_numbered_pdf(dir / c.source, 2);
        const std::filesystem::path out = dir / "out";
        std::filesystem::create_directories(out);
        test::write_bytes(out / c.part, "an earlier part");
        test::write_bytes(out / c.look_alike, "not a part");
        SplitApp app;
        app.open(dir / c.source);
        app.state.split_ranges = {{1, 1}, {2, 2}};
        app.ui.frame(2);

        app.dialogs.answer_pick_folder(out);
        app.confirm.answer(false);
        ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
        ASSERT_EQ(app.confirm.asked().size(), 1u);
        EXPECT_EQ(app.confirm.asked()[0].details, c.asked);
        // After a no, the earlier part is left as it was.
        EXPECT_EQ(test::read_bytes(out / c.part), "an earlier part");

        app.dialogs.answer_pick_folder(out);
        app.confirm.answer(true);
        ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
        EXPECT_EQ(app.state.split_status, "✅ 2 Dateien erstellt");
        // After a yes, the earlier part is replaced by the one-page first part, and the look-alike
        // stays as it was.
        EXPECT_EQ(test::poppler_page_count(out / c.part), 1);
        EXPECT_EQ(test::read_bytes(out / c.look_alike), "not a part");
    }
}

TEST(SplitPanel, TakenNamesAreTheSplittersOwnAndALongListIsCounted) {
    test::TempDir dir;
    // Files a.b_1.pdf to a.b_12.pdf.
    for (int k = 1; k <= 12; ++k) test::write_bytes(dir / fmt::format("a.b_{}.pdf", k), "x");
    // A folder and a link whose target does not exist, both under names of c.pdf's parts.
    std::filesystem::create_directory(dir / "c_2.pdf");
    std::filesystem::create_symlink(dir / "nowhere", dir / "c_3.pdf");
    // For 4 parts of c.pdf the names are c_1 to c_4; c_2 and c_3 are taken, though neither is a
    // regular file.
    EXPECT_EQ(taken_split_names("/in/c.pdf", 4, dir.path()), (std::vector<std::string>{"c_2.pdf", "c_3.pdf"}))
        << "a folder and a dangling link are taken too";
    // Only the last extension goes, so the parts of a.b.pdf are a.b_1.pdf and on; all three of the
    // first three exist.
    EXPECT_EQ(taken_split_names("/in/a.b.pdf", 3, dir.path()).size(), 3u);
    // A folder that does not exist holds no taken names.
    EXPECT_TRUE(taken_split_names("/in/a.b.pdf", 3, dir / "missing").empty());

    SplitApp app;
    test::make_numbered_pdf(dir / "a.b.pdf", 13);
    app.open(dir / "a.b.pdf");
    // Thirteen one-page ranges give parts a.b_1 to a.b_13, of which the first twelve exist.
    for (std::uint64_t page = 1; page <= 13; ++page) app.state.split_ranges.push_back({page, page});
    app.ui.frame(2);
    app.dialogs.answer_pick_folder(dir.path());
    app.confirm.answer(false);
    // The arm is scrolled so the split button is in reach.
    test::wheel(app.ui, app.get("📄 a.b.pdf", WidgetKind::Label).rect.centre(), -60);
    ASSERT_TRUE(app.ui.click(en().split_button, WidgetKind::Button));
    ASSERT_EQ(app.confirm.asked().size(), 1u);
    const std::string& details = app.confirm.asked()[0].details;
    // The first names come in part order; ten are listed, and the two after a.b_10.pdf are only
    // counted.
    EXPECT_TRUE(details.starts_with("a.b_1.pdf\na.b_2.pdf\n")) << details;
    EXPECT_TRUE(details.ends_with("\na.b_10.pdf\n… (+2)")) << details;
}

}  // namespace
}  // namespace trovik::app
