/*
 * Tests the PDF conversion to Word, Excel and text on two levels: the grouping helpers on
 * hand-built TextItems, and full conversions of small PDFs written by positioned_pdf, hand_pdf or
 * the fixture helpers. Outputs are read back through the python-docx and openpyxl readers and the
 * zip tools, not through the converter itself. The failure cases check the exact error text. They
 * also check that an existing output keeps its old bytes and that no stray file is left behind.
 */
#include "pdf/converter.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <new>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "pdf/convert_readers.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

// Note that TextItem takes the size before the page, the reverse of this helper's parameter order;
// the defaults are page 1, size 12 and regular style.
TextItem at(std::string text, float x, float y, std::uint32_t page = 1, float size = 12, bool bold = false,
            bool italic = false) {
    return TextItem{std::move(text), x, y, size, page, bold, italic};
}

// Joins the texts with single spaces, so {a, b} gives "a b" and an empty list gives an empty
// string.
std::string texts(const std::vector<TextItem>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : " ") + i.text;
    return out;
}

// One page showing each (x, y, text, font) with Tm, fonts F1 Helvetica and F2 Helvetica-BoldOblique.
std::string positioned_pdf(const std::vector<std::vector<std::tuple<int, int, std::string, int>>>& pages) {
    // Index i holds object i+1: the catalog is 1, the Pages object 2 is filled in after the loop,
    // and the two fonts are 3 and 4.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>"};
    std::string kids;
    for (const auto& page : pages) {
        std::string content = "BT ";
        for (const auto& [x, y, text, font] : page) {
            // Each item is set at size 11 with a text matrix that only moves it to (x, y); the
            // text goes between parentheses as it stands, so parentheses or backslashes in it are
            // read as PDF syntax.
            content += "/F" + std::to_string(font) + " 11 Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) +
                       " Tm (" + text + ") Tj ";
        }
        content += "ET";
        // The page object takes the next free id and its content stream the one after it, so the
        // first page is object 5 with content 6.
        std::size_t id = bodies.size() + 1;
        kids += std::to_string(id) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
                         "/F2 4 0 R >> >> /Contents " + std::to_string(id + 1) + " 0 R >>");
        bodies.push_back(test::stream_body(content));
    }
    // Written last, once kids lists every page in order.
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return test::hand_pdf(bodies);
}

TEST(Converter, ParseCellNumber) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        // A number only when the whole piece, trimmed, is one.
        {"12,5", 12.5}, {"-3", -3.0}, {"007", 7.0}, {".5", 0.5}, {"7.", 7.0}, {"  42\t", 42.0}, {"-0,25", -0.25},
        {"Invoice 2023", std::nullopt}, {"Page 3 of 10", std::nullopt}, {"(12)", std::nullopt},
        {"3.75 €", std::nullopt}, {"bzip2", std::nullopt}, {"Version 6.0", std::nullopt},
        {"March 13, 2006", std::nullopt}, {"1 234", std::nullopt}, {"+5", std::nullopt}, {"5-", std::nullopt},
        {"1.2.3", std::nullopt}, {"1.234,56", std::nullopt}, {"2023-01-05", std::nullopt}, {"-", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt}, {".", std::nullopt}, {"--1", std::nullopt},
        // One separator before exactly three digits, after one to three digits that do not
        // start with 0, may group thousands: as shown, never a value cut by 1000.
        {"910,000", std::nullopt}, {"3,000", std::nullopt}, {"1,234", std::nullopt}, {"1.234", std::nullopt},
        {"-1,234", std::nullopt}, {" 999.999 ", std::nullopt}, {"1,250,000", std::nullopt},
        {"0,125", 0.125}, {"-0.500", -0.5}, {"3.14", 3.14}, {"2023", 2023.0}, {"1234,567", 1234.567},
        {"12,3456", 12.3456}, {",125", 0.125}, {"100,00", 100.0}, {"007,000", 7.0},
    };
    // Comparing optionals makes nullopt match only nullopt and a value match only that exact
    // value.
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_cell_number(text), expected) << text;
    // Four hundred nines overflow a double and come back as infinity rather than as no number; the
    // tiny fraction below underflows to zero.
    EXPECT_EQ(parse_cell_number(std::string(400, '9')), INFINITY);
    EXPECT_EQ(parse_cell_number("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(Converter, RowsAreCutFromTheRowsFirstItem) {
    // Mirrors the converter's row step: sort by page and then by falling y, cut into rows, then
    // order each row by x before joining.
    auto rows_of = [](std::vector<TextItem> items) {
        sort_text_items_by_page_y_desc(items);
        std::vector<std::string> out;
        for (auto row : cut_into_rows(items)) {
            sort_text_items_by_x(row);
            out.push_back(texts(row));
        }
        return out;
    };
    using Rows = std::vector<std::string>;
    // Rows are measured from their first item: b at 698 is close enough to a at 700, but c at
    // 696.5 is not, though it is only 1.5 below b.
    EXPECT_EQ(rows_of({at("a", 0, 700), at("b", 0, 698), at("c", 0, 696.5f)}), (Rows{"a b", "c"}));
    // A drop of 3 from the row's first item still shares the row.
    EXPECT_EQ(rows_of({at("a", 0, 700), at("b", 0, 697)}), (Rows{"a b"}));
    // The bottom of page 1 at y 50 and the top item on page 2 at y 52 share a row, so a row can go
    // on across a page break.
    EXPECT_EQ(rows_of({at("end", 0, 50, 1), at("start", 0, 52, 2), at("next", 0, 30, 2)}), (Rows{"end start", "next"}));
    // All four items fall into one row; m1 and m2 have the same x, and the expected order keeps m1
    // first, as the descending y sort left it.
    EXPECT_EQ(rows_of({at("r", 90, 700), at("l", 10, 701), at("m1", 50, 702), at("m2", 50, 699)}), (Rows{"l m1 m2 r"}));
    EXPECT_TRUE(rows_of({}).empty());
}

TEST(Converter, ParagraphsAndTheirRuns) {
    auto groups_of = [](std::vector<TextItem> items) {
        // Paragraphs take items sorted by page, then by falling y, then by x.
        sort_text_items_by_page_y_desc_x(items);
        std::vector<std::string> out;
        for (const auto& group : cut_into_paragraphs(items)) {
            std::string runs;
            for (const auto& run : build_paragraph(group).runs) runs += "[" + run.text + "]";
            out.push_back(runs);
        }
        return out;
    };
    using Groups = std::vector<std::string>;
    // At size 12 a 20-point gap keeps both lines in one paragraph, joined by a run holding only a
    // space; the 20.5-point gap below splits them.
    EXPECT_EQ(groups_of({at("a", 0, 700), at("b", 0, 680)}), (Groups{"[a][ ][b]"}));
    EXPECT_EQ(groups_of({at("a", 0, 700), at("b", 0, 679.5f)}), (Groups{"[a]", "[b]"}));
    // Moving to another page starts a new paragraph, even at the same y.
    EXPECT_EQ(groups_of({at("a", 0, 700, 1), at("b", 0, 700, 2)}), (Groups{"[a]", "[b]"}));
    // Lines top to bottom, each left to right.
    EXPECT_EQ(groups_of({at("D", 120, 686), at("B", 120, 700), at("C", 50, 686), at("A", 50, 700)}),
              (Groups{"[A][ ][B][ ][C][ ][D]"}));
    // Baselines within half the font size of the line's first item share the line.
    EXPECT_EQ(groups_of({at("sub", 80, 697), at("word", 50, 700), at("next", 10, 693.9f)}),
              (Groups{"[word][ ][sub][ ][next]"}));
    EXPECT_EQ(groups_of({at("b", 80, 694), at("a", 50, 700)}), (Groups{"[a][ ][b]"}));
    // Items given out of order come out top to bottom after the sort, and the 19-point steps keep
    // all three in one paragraph.
    EXPECT_EQ(groups_of({at("a", 0, 662), at("b", 0, 700), at("c", 0, 681)}), (Groups{"[b][ ][c][ ][a]"}));
    EXPECT_EQ(groups_of({at("only", 5, 5)}), (Groups{"[only]"}));

    struct SizeCase {
        float size;
        std::optional<std::uint64_t> half_points;
    };
    // The expected half-points are twice the size cut down to a whole number, so 11.95 gives 23.9
    // and then 23. Size 1, NaN and negative sizes give no size, while infinite or huge sizes
    // saturate at UINT64_MAX.
    for (auto [size, expected] : std::vector<SizeCase>{{1.0f, std::nullopt}, {1.2f, 2}, {11.95f, 23}, {12.0f, 24},
                                                      {NAN, std::nullopt}, {-5.0f, std::nullopt},
                                                      {INFINITY, UINT64_MAX}, {1e30f, UINT64_MAX}}) {
        auto paragraph = build_paragraph({at("x", 0, 0, 1, size)});
        EXPECT_EQ(paragraph.runs.at(0).size_half_points, expected) << size;
    }
    // Two items in the same style still become two styled runs, with an unstyled space run between
    // them that carries no size.
    auto styled = build_paragraph({at("a", 0, 0, 1, 10, true, true), at("b", 9, 0, 1, 10, true, true)});
    ASSERT_EQ(styled.runs.size(), 3u);
    EXPECT_TRUE(styled.runs[0].bold && styled.runs[0].italic);
    EXPECT_FALSE(styled.runs[1].bold || styled.runs[1].italic || styled.runs[1].size_half_points);
}

TEST(Converter, ExcelCellsAsAnIndependentReaderSeesThem) {
    test::TempDir dir;
    // Items at 700 and 700, and at 650 and 651, land in shared rows with cells ordered by x; font
    // 2 is the bold-oblique face, so its cells are bold and italic.
    test::write_bytes(dir / "in.pdf", positioned_pdf({{{300, 700, "12,5", 2}, {72, 700, "Name", 1},
                                                        {72, 650, "1.234,56", 1}, {200, 651, "Invoice 2023", 2},
                                                        {72, 600, "a < b & \"c\"", 1},
                                                        {72, 550, std::string(400, '9'), 1}}}));
    ASSERT_TRUE(convert_to_excel(dir / "in.pdf", dir / "out.xlsx"));
    // A number beyond the range of a double stays text: the writer would put "INF" into the
    // sheet, which no reader accepts.
    auto book = test::xlsx_cells(dir / "out.xlsx");
    // The workbook holds one sheet, named Sheet1.
    EXPECT_EQ(book["sheets"], nlohmann::json::array({"Sheet1"}));
    // The markup characters in row 2 come back as written, which shows the writer escaped them for
    // XML.
    auto expected = nlohmann::json::parse(R"([
        {"row": 0, "column": 0, "type": "s", "value": "Name", "bold": false, "italic": false},
        {"row": 0, "column": 1, "type": "n", "value": 12.5, "bold": true, "italic": true},
        {"row": 1, "column": 0, "type": "s", "value": "1.234,56", "bold": false, "italic": false},
        {"row": 1, "column": 1, "type": "s", "value": "Invoice 2023", "bold": true, "italic": true},
        {"row": 2, "column": 0, "type": "s", "value": "a < b & \"c\"", "bold": false, "italic": false},
        {"row": 3, "column": 0, "type": "s", "value": ")" + std::string(400, '9') + R"(", "bold": false, "italic": false}])");
    EXPECT_EQ(book["cells"], expected);
}

// A table of amounts keeps every amount as the page shows it: grouped figures stay texts,
// while decimals still become numbers.
TEST(Converter, ExcelKeepsGroupedAmountsAsShown) {
    const std::vector<std::pair<std::string, nlohmann::json>> cases = {
        {"910,000", "910,000"}, {"3,000", "3,000"}, {"1,234", "1,234"}, {"1.234", "1.234"},
        {"1,250,000", "1,250,000"}, {"-12,500", "-12,500"}, {"12,5", 12.5}, {"0,125", 0.125},
        {"3.14", 3.14}, {"2023", 2023}, {"4.5000", 4.5},
    };
    std::vector<std::tuple<int, int, std::string, int>> page;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each amount gets its own line, 20 points below the last from y 780 down, so the cells
        // come back one per row in the order of cases.
        page.emplace_back(72, 780 - 20 * static_cast<int>(i), cases[i].first, 1);
    }
    test::TempDir dir;
    test::write_bytes(dir / "amounts.pdf", positioned_pdf({page}));
    ASSERT_TRUE(convert_to_excel(dir / "amounts.pdf", dir / "amounts.xlsx"));
    const auto cells = test::xlsx_cells(dir / "amounts.xlsx")["cells"];
    ASSERT_EQ(cells.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A string expectation must come back as a text cell and a number as a numeric one; 4.5000
        // compares equal to 4.5.
        EXPECT_EQ(cells[i]["value"], cases[i].second) << cases[i].first;
        EXPECT_EQ(cells[i]["type"], cases[i].second.is_string() ? "s" : "n") << cases[i].first;
    }
}

TEST(Converter, ExcelRowsGoOnAcrossAPageBreak) {
    test::TempDir dir;
    // end and start are 2 points apart across the page break, so they share row 1, while next, 22
    // below start, begins row 2.
    test::write_bytes(dir / "in.pdf", positioned_pdf({{{72, 700, "top", 1}, {72, 50, "end", 1}},
                                                      {{200, 52, "start", 1}, {72, 30, "next", 2}}}));
    ASSERT_TRUE(convert_to_excel(dir / "in.pdf", dir / "out.xlsx"));
    auto book = test::xlsx_cells(dir / "out.xlsx");
    std::vector<std::string> cells;
    for (const auto& cell : book["cells"]) {
        cells.push_back(fmt::format("{}:{}:{}", cell["row"].get<int>(), cell["column"].get<int>(),
                                    cell["value"].get<std::string>()));
    }
    // Each entry is row:column:value; start takes column 1 because it lies to the right of end.
    EXPECT_EQ(cells, (std::vector<std::string>{"0:0:top", "1:0:end", "1:1:start", "2:0:next"}));
}

TEST(Converter, ExcelEmptyAndFailures) {
    test::TempDir dir;
    // A page without text gives a workbook with no cells, not a failure.
    test::write_bytes(dir / "empty.pdf", positioned_pdf({{}}));
    ASSERT_TRUE(convert_to_excel(dir / "empty.pdf", dir / "empty.xlsx"));
    EXPECT_TRUE(test::xlsx_cells(dir / "empty.xlsx")["cells"].empty());

    auto missing = convert_to_excel(dir / "missing.pdf", dir / "x.xlsx");
    ASSERT_FALSE(missing);
    // Only the prefix is fixed; the rest comes from the PDF loader.
    EXPECT_EQ(missing.error().rfind("Failed to load PDF: ", 0), 0u);

    auto no_folder = convert_to_excel(dir / "empty.pdf", dir / "no" / "x.xlsx");
    ASSERT_FALSE(no_folder);
    // The system's error text and its errno value are carried into the message.
    EXPECT_EQ(no_folder.error(), "Error writing Excel file: No such file or directory (os error 2)");

    // A text longer than a cell holds: the message, and the old output stays as it was.
    test::write_bytes(dir / "long.pdf", positioned_pdf({{{72, 700, std::string(32768, 'x'), 1}}}));
    // Bytes that must survive the failed conversion unchanged.
    test::write_bytes(dir / "old.xlsx", "old");
    auto too_long = convert_to_excel(dir / "long.pdf", dir / "old.xlsx");
    ASSERT_FALSE(too_long);
    // 32,768 characters is one more than a cell may hold, and the conversion fails before the
    // target is replaced.
    EXPECT_EQ(too_long.error(), "String exceeds Excel's limit of 32,767 characters.");
    EXPECT_EQ(test::read_bytes(dir / "old.xlsx"), "old");
}

// A small file system of its own, filled up but for a few bytes: the workbook cannot be written.
TEST(Converter, ExcelOnAFullDiskCarriesTheSystemsMessage) {
    test::TempDir dir;
    const auto disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // Mounting needs privileges; without them the test is skipped, not failed.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here: " << std::strerror(errno);
    }
    // Detaches the tmpfs when the test leaves by any path, including a failed ASSERT.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    test::write_bytes(dir / "in.pdf", positioned_pdf({{{72, 700, "Invoice", 1}, {300, 700, "12,5", 2}}}));
    // Written before the filler so that the old workbook is already on the disk when the space
    // runs out.
    test::write_bytes(disk / "book.xlsx", "old");
    // Takes what room is left.
    const std::string filler(16 * 1024, 'f');
    // Writing 16 KiB into a 16k file system stops part way and leaves it full; the write's result
    // is discarded, since a short write is the point.
    int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    (void)!::write(fd, filler.data(), filler.size());
    ::close(fd);

    auto full = convert_to_excel(dir / "in.pdf", disk / "book.xlsx");
    ASSERT_FALSE(full);
    // ENOSPC is formatted at run time, so the expected code is the platform's own value.
    EXPECT_EQ(full.error(), fmt::format("Error writing Excel file: No space left on device (os error {})", ENOSPC));
    EXPECT_EQ(test::read_bytes(disk / "book.xlsx"), "old");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(disk)) ++entries;
    // Only book.xlsx and filler may remain, so anything the converter wrote before failing must be
    // gone.
    EXPECT_EQ(entries, 2u) << "no temporary file left behind";
}

TEST(Converter, ExcelRowWiderThanTheSheet) {
    test::TempDir dir;
    // 16,390 numbers on one line: those beyond the last column are left out silently.
    std::string numbers = "BT ";
    // Each number is one unit right of the last on y 700, without a font, so all fall into one row
    // with one cell each.
    for (int i = 0; i < 16390; ++i) numbers += "1 0 0 1 " + std::to_string(i) + " 700 Tm (" + std::to_string(i) + ") Tj ";
    // The same row plus one text item far beyond the numbers.
    std::string texts_too = numbers + "1 0 0 1 20000 700 Tm (word) Tj ";
    auto page = [](const std::string& content) {
        return test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                               test::stream_body(content)});
    };
    test::write_bytes(dir / "numbers.pdf", page(numbers + "ET"));
    ASSERT_TRUE(convert_to_excel(dir / "numbers.pdf", dir / "numbers.xlsx"));
    auto cells = test::xlsx_cells(dir / "numbers.xlsx")["cells"];
    // A sheet has 16,384 columns, so the numbers 0 through 16383 are kept and the last six are
    // dropped.
    ASSERT_EQ(cells.size(), 16384u);
    EXPECT_EQ(cells.back()["value"], 16383);

    test::write_bytes(dir / "text.pdf", page(texts_too + "ET"));
    // Text beyond the last column makes the whole conversion fail, unlike extra numbers, and no
    // workbook is written.
    auto refused = convert_to_excel(dir / "text.pdf", dir / "text.xlsx");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
    EXPECT_FALSE(std::filesystem::exists(dir / "text.xlsx"));
}

TEST(Converter, WordDocumentAsAnIndependentReaderSeesIt) {
    test::TempDir dir;
    // A and B share y 700 and form one line, the line at 686 joins their paragraph, and 600 is far
    // enough below to start a new one; page two gets its own paragraph.
    test::write_bytes(dir / "in.pdf", positioned_pdf({{{120, 700, "B", 2}, {50, 700, "A", 1}, {50, 686, "a < b & \"c\"", 1},
                                                       {50, 600, "far below", 1}},
                                                      {{50, 600, "page two", 2}}}));
    test::write_bytes(dir / "out.docx", std::string(100000, 'z'));  // replaced entirely
    ASSERT_TRUE(convert_to_word(dir / "in.pdf", dir / "out.docx"));
    auto paragraphs = test::docx_paragraphs(dir / "out.docx");
    // Size 11 becomes 22 half-points, space runs carry no size, and font F2 gives bold and italic.
    auto expected = nlohmann::json::parse(R"([
        [{"text": "A", "size": 22, "bold": false, "italic": false},
         {"text": " ", "size": null, "bold": false, "italic": false},
         {"text": "B", "size": 22, "bold": true, "italic": true},
         {"text": " ", "size": null, "bold": false, "italic": false},
         {"text": "a < b & \"c\"", "size": 22, "bold": false, "italic": false}],
        [{"text": "far below", "size": 22, "bold": false, "italic": false}],
        [{"text": "page two", "size": 22, "bold": true, "italic": true}]])");
    EXPECT_EQ(paragraphs, expected);

    // unzip -tq tests every member's integrity and prints little unless something fails.
    auto check = test::run_command({"unzip", "-tq", (dir / "out.docx").string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    auto listing = test::run_command({"zipinfo", (dir / "out.docx").string()});
    // zipinfo ends each member line with a space, the member name and a newline, which this search
    // relies on.
    for (const char* member : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                               "word/settings.xml", "word/_rels/document.xml.rels", "word/fontTable.xml", "word/numbering.xml", "word/comments.xml",
                               "word/commentsExtended.xml", "word/footnotes.xml", "docProps/core.xml",
                               "docProps/app.xml", "docProps/custom.xml"}) {
        EXPECT_NE(listing.output.find(std::string(" ") + member + "\n"), std::string::npos) << member;
    }
    std::istringstream lines(listing.output);
    int members = 0;
    for (std::string line; std::getline(lines, line);) {
        // Member lines start with a permission string; each must be rwxr-xr-x and stored
        // uncompressed, and there must be exactly the 14 named above.
        if (line.rfind("-rwx", 0) != 0) continue;
        ++members;
        EXPECT_EQ(line.rfind("-rwxr-xr-x", 0), 0u) << line;
        EXPECT_NE(line.find(" stor "), std::string::npos) << line;
    }
    EXPECT_EQ(members, 14);

    auto document = test::run_command({"unzip", "-p", (dir / "out.docx").string(), "word/document.xml"}).output;
    // The run properties appear in this order, with bold, italic and size each given for complex
    // script too.
    EXPECT_NE(document.find("<w:b/><w:bCs/><w:i/><w:iCs/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"), std::string::npos);
    // An A4 page in twentieths of a point, with fixed margins, header and footer distances.
    EXPECT_NE(document.find(R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1985" w:right="1701" w:bottom="1701" )"
                            R"(w:left="1701" w:header="851" w:footer="992" w:gutter="0"/>)"),
              std::string::npos);
    auto core = test::run_command({"unzip", "-p", (dir / "out.docx").string(), "docProps/core.xml"}).output;
    // The author fields and creation time are fixed, so the document does not depend on who runs
    // the conversion or when.
    EXPECT_NE(core.find("<dc:creator>unknown</dc:creator><cp:lastModifiedBy>unknown</cp:lastModifiedBy>"), std::string::npos);
    EXPECT_NE(core.find(">1970-01-01T00:00:00Z</dcterms:created>"), std::string::npos);
}

TEST(Converter, WordEmptyForbiddenCharactersAndFailures) {
    test::TempDir dir;
    test::write_bytes(dir / "empty.pdf", positioned_pdf({{}}));
    ASSERT_TRUE(convert_to_word(dir / "empty.pdf", dir / "empty.docx"));
    // An empty page gives a document with no paragraphs at all.
    EXPECT_EQ(test::docx_paragraphs(dir / "empty.docx"), nlohmann::json::array());

    // Control characters XML does not allow are left out; tabs stay. (Shown without a font,
    // so that the bytes are read as they stand.)
    test::write_bytes(dir / "ctl.pdf",
                      test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                                      test::stream_body("BT 72 700 Td (a\\001b\\tc\\037) Tj ET")}));
    ASSERT_TRUE(convert_to_word(dir / "ctl.pdf", dir / "ctl.docx"));
    EXPECT_EQ(test::docx_paragraphs(dir / "ctl.docx")[0][0]["text"], "ab\tc");

    auto no_folder = convert_to_word(dir / "empty.pdf", dir / "no" / "x.docx");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Error creating Word file: No such file or directory (os error 2)");
    // The missing folder is not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));

    auto missing = convert_to_word(dir / "missing.pdf", dir / "x.docx");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Failed to load PDF: ", 0), 0u);
    // A load failure leaves nothing at the target path.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.docx"));
}

TEST(Converter, CairoFixturesGiveReadableWordAndExcel) {
    test::TempDir dir;
    // The three lines hold German, Polish and French letters outside ASCII, one of them bold and
    // one italic.
    test::make_cairo_pdf(dir / "in.pdf", {test::FixturePage{595, 842,
                                                            {{72, 100, "Grüße aus Köln", 12, true, false},
                                                             {72, 160, "Łódź żółć", 12, false, true},
                                                             {72, 220, "Où est l'hôtel ?", 12}}}});
    ASSERT_TRUE(convert_to_word(dir / "in.pdf", dir / "out.docx"));
    ASSERT_TRUE(convert_to_excel(dir / "in.pdf", dir / "out.xlsx"));
    std::string word;
    for (const auto& paragraph : test::docx_paragraphs(dir / "out.docx")) {
        for (const auto& run : paragraph) word += run["text"].get<std::string>();
    }
    std::string excel;
    auto book = test::xlsx_cells(dir / "out.xlsx");
    for (const auto& cell : book["cells"]) {
        if (cell["type"] == "s") excel += cell["value"].get<std::string>();
    }
    // Positions come without matrices, so the producer's lines interleave; the letters of
    // every line are there, decoded, in both outputs.
    for (std::string* out : {&word, &excel}) {
        // Spaces are removed before searching, so only the letters and their order within each
        // line count.
        std::erase(*out, ' ');
        EXPECT_EQ(out->find("\xEF\xBF\xBD"), std::string::npos) << *out;

        for (const char* expected : {"GrüßeausKöln", "Oùestl'hôtel?", "Łódźżółć"}) {
            EXPECT_NE(out->find(expected), std::string::npos) << expected << " in " << *out;
        }
    }
}

TEST(Converter, TextConversion) {
    test::TempDir dir;
    test::make_cairo_pdf(dir / "in.pdf",
                         {test::FixturePage{595, 842,
                                            {{72, 100, "Grüße aus Köln", 12, true}, {72, 114, "zweite Zeile", 12},
                                             {72, 160, "Съешь же", 12, false, true}, {300, 160, "rechts", 12}}},
                          test::FixturePage{595, 842, {{72, 160, "Seite zwei", 12}}}});
    ASSERT_TRUE(convert_to_text(dir / "in.pdf", dir / "out.txt"));
    EXPECT_EQ(test::read_bytes(dir / "out.txt"), "Grüße aus Köln\nzweite Zeile\n\nСъешь же rechts\nSeite zwei");

    auto missing = convert_to_text(dir / "missing.pdf", dir / "x.txt");
    ASSERT_FALSE(missing);
    // Text conversion has its own message prefixes, different from those of the Word and Excel
    // paths.
    EXPECT_EQ(missing.error(), "Error extracting text: PDF error: No such file or directory (os error 2)");
    test::write_bytes(dir / "not.pdf", "hello");
    auto not_pdf = convert_to_text(dir / "not.pdf", dir / "x.txt");
    ASSERT_FALSE(not_pdf);
    EXPECT_EQ(not_pdf.error().rfind("Error extracting text: PDF error: ", 0), 0u);
    // The failed extraction leaves no x.txt behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
    auto no_folder = convert_to_text(dir / "in.pdf", dir / "no" / "x.txt");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Error writing text file: No such file or directory (os error 2)");
}

// The text is written page after page into a file beside the target, which is replaced only
// once the whole text is there.
TEST(Converter, TextReplacesTheOutputOnlyWhenComplete) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 3);
    test::write_bytes(dir / "not.pdf", "%PDF-1.4 nothing else");
    test::write_bytes(dir / "out.txt", "old");
    // A header with no body fails to load, and out.txt keeps its old content.
    ASSERT_FALSE(convert_to_text(dir / "not.pdf", dir / "out.txt"));
    EXPECT_EQ(test::read_bytes(dir / "out.txt"), "old");
    ASSERT_TRUE(convert_to_text(dir / "in.pdf", dir / "out.txt"));
    EXPECT_EQ(test::read_bytes(dir / "out.txt"), "Page 1\nPage 2\nPage 3");
    // Only the three files remain, so no temporary file is left beside the target.
    EXPECT_EQ(test::folder_entries(dir.path()), (std::vector<std::string>{"in.pdf", "not.pdf", "out.txt"}));
}

TEST(Converter, TextOfEncryptedFiles) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "plain.pdf", 2);
    // An empty user password lets the first file open without one; the second needs the user
    // password, and the conversion is given none.
    auto open = test::run_command({"qpdf", "--encrypt", "", "owner", "256", "--", (dir / "plain.pdf").string(),
                                   (dir / "open.pdf").string()});
    ASSERT_EQ(open.exit_code, 0) << open.output;
    auto locked = test::run_command({"qpdf", "--encrypt", "user", "owner", "256", "--", (dir / "plain.pdf").string(),
                                     (dir / "locked.pdf").string()});
    ASSERT_EQ(locked.exit_code, 0) << locked.output;

    ASSERT_TRUE(convert_to_text(dir / "open.pdf", dir / "open.txt"));
    EXPECT_EQ(test::read_bytes(dir / "open.txt"), "Page 1\nPage 2");
    auto refused = convert_to_text(dir / "locked.pdf", dir / "locked.txt");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("Error extracting text: PDF error: ", 0), 0u) << refused.error();
}

// However the output path reaches the source, no conversion writes over it.
TEST(Converter, OutputThatIsTheSourceIsRefusedAndNothingTouched) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 1);
    const std::string original = test::read_bytes(dir / "in.pdf");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "in.pdf", dir / "link.pdf");
    // A symlink and a hard link both reach in.pdf, and the path through sub/.. and . reaches it by
    // way of a real folder.
    std::filesystem::create_hard_link(dir / "in.pdf", dir / "hard.pdf");
    for (TargetFormat format : {TargetFormat::Text, TargetFormat::Word, TargetFormat::Excel}) {
        for (const std::filesystem::path& output :
             {dir / "in.pdf", dir / "link.pdf", dir / "sub" / ".." / "." / "in.pdf", dir / "hard.pdf"}) {
            auto result = run_conversion(format, dir / "in.pdf", output);
            ASSERT_FALSE(result) << output;
            // The message quotes the output path as given, not as resolved.
            EXPECT_EQ(result.error(), "The output file is the source PDF itself: " + output.string());
        }
        // The source reached through the link is the same file too.
        auto through_link = run_conversion(format, dir / "link.pdf", dir / "in.pdf");
        ASSERT_FALSE(through_link);
    }
    // The source bytes are unchanged, and the symlink is still a link, not a file put in its
    // place.
    EXPECT_EQ(test::read_bytes(dir / "in.pdf"), original);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pdf"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // The four entries are in.pdf, sub, link.pdf and hard.pdf; nothing else may appear.
    EXPECT_EQ(entries, 4u) << "nothing written beside the source";
}

TEST(Converter, TargetFormatsAndTheCrashGuard) {
    EXPECT_EQ(target_format_info(TargetFormat::Text).extension, "txt");
    EXPECT_EQ(target_format_info(TargetFormat::Word).filter_name, "Word Dokument");
    EXPECT_EQ(target_format_info(TargetFormat::Excel).filter_name, "Excel Tabelle");
    for (auto [format, name] : {std::pair{TargetFormat::Text, "Text"}, {TargetFormat::Word, "Word"},
                                {TargetFormat::Excel, "Excel"}}) {
        // A thrown exception becomes a fixed message naming the format.
        auto crashed = guard_conversion(format, []() -> OperationResult { throw std::logic_error("broken"); });
        ASSERT_FALSE(crashed);
        EXPECT_EQ(crashed.error(), fmt::format("Critical error: Process crashed during {} conversion.", name));
    }
    // An allocation that fails inside a conversion ends that conversion, not the program; the
    // conversion's memory is given back before the message is made.
    auto exhausted = guard_conversion(TargetFormat::Excel, []() -> OperationResult {
        std::vector<std::string> held(1000, std::string(1000, 'x'));
        throw std::bad_alloc();
    });
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error(), "Critical error: Process crashed during Excel conversion.");
#if !defined(__SANITIZE_ADDRESS__)
    // A request the system cannot meet (ASan would abort on it instead of failing it).
    auto refused = guard_conversion(TargetFormat::Text, []() -> OperationResult {
        // volatile keeps the allocation from being dropped or its size folded away; 2^52 bytes
        // cannot be met, so new throws bad_alloc.
        static char* volatile kept = nullptr;
        volatile std::size_t size = std::size_t{1} << 52;
        kept = new char[size];
        delete[] kept;
        return {};
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Critical error: Process crashed during Text conversion.");
#endif
    // An error message the conversion returns passes through unchanged.
    auto message = guard_conversion(TargetFormat::Word, []() -> OperationResult { return std::unexpected(std::string("m")); });
    EXPECT_EQ(message.error(), "m");

    test::TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 1);
    // The output path is taken as it is, extension and all.
    EXPECT_TRUE(run_conversion(TargetFormat::Excel, dir / "in.pdf", dir / "out.any"));
    // Renamed because openpyxl picks its reader from the file's extension.
    std::filesystem::rename(dir / "out.any", dir / "out.xlsx");
    // The one-page numbered fixture shows Page 1, which becomes the first cell.
    EXPECT_EQ(test::xlsx_cells(dir / "out.xlsx")["cells"][0]["value"], "Page 1");
}

}  // namespace
}  // namespace trovik::pdf
