#include "formats/pdf_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::formats {
namespace {

TEST(PdfText, SeparatorRules) {
    // The previous word ends at x 100 on the line y 700; size 10.
    const PlacedWord previous{"prev", 50, 100, 700, 10, 1};
    struct Case {
        double x, y;
        std::string separator;
    };
    const std::vector<Case> cases = {
        {100.5, 700, ""},      // touching: no blank
        {101.5, 700, " "},     // more than a tenth of the size to the right
        {50, 712, "\n"},       // next line, starting left of the end
        {50, 716, "\n\n"},     // more than 1.5 sizes below
        {150, 712, " "},       // same distance but right of the end: a blank only
        {150, 716, "\n "},     // far below and right of the end
        {50, 704, ""},         // half a size or less: the same line
        {50, 684, "\n\n"},     // above works as below
    };
    for (const auto& c : cases) {
        EXPECT_EQ(separator_between(previous, PlacedWord{"w", c.x, c.x + 10, c.y, 10, 1}), c.separator)
            << c.x << "," << c.y;
    }
    // A new page at the same height starts a new line.
    EXPECT_EQ(lay_out_words({previous, PlacedWord{"next", 50, 80, 700, 10, 2}}), "prev\nnext");
    EXPECT_EQ(lay_out_words({previous, PlacedWord{"next", 50, 80, 100, 10, 2}}), "prev\n\nnext");
}

TEST(PdfText, PagesInOrder) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 3);
    auto text = pdf_plain_text(dir / "in.pdf");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Page 1\nPage 2\nPage 3");
}

// Words come in the order the content stream shows them, not in reading order: a footer
// drawn first comes first. Inside a TJ array a small kerning number keeps one word, a wide
// one parts two.
TEST(PdfText, ContentOrderAndTheStringsOfATJArray) {
    test::TempDir dir;
    const std::string content =
        "BT /F1 10 Tf 1 0 0 1 56 100 Tm (Footer) Tj ET\n"
        "BT /F1 10 Tf 1 0 0 1 56 700 Tm [(Hea) 20 (ding)] TJ\n"
        "1 0 0 1 56 686 Tm [(left) -3000 (right)] TJ ET";
    test::write_bytes(dir / "order.pdf",
                      test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << "
                                      "/F1 4 0 R >> >> /Contents 5 0 R >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      test::stream_body(content)}));
    auto text = pdf_plain_text(dir / "order.pdf");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Footer\n\nHeading\nleft right");
}

// A long text is handed out in pieces that each end with a page, the first refusal of the
// sink ends the reading, and the reader can read again.
TEST(PdfText, ReaderHandsTheTextOutPageByPage) {
    test::TempDir dir;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    const int pages = 60;
    for (int p = 1; p <= pages; ++p) {
        std::string content = "BT /F1 10 Tf 12 TL 56 800 Td";
        for (int line = 0; line < 50; ++line) content += " (" + std::string(100, 'a' + line % 26) + ") '";
        content += " (End " + std::to_string(p) + ") ' ET";
        kids += std::to_string(bodies.size() + 1) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                         "/Contents " + std::to_string(bodies.size() + 2) + " 0 R >>");
        bodies.push_back(test::stream_body(content));
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    test::write_bytes(dir / "long.pdf", test::hand_pdf(bodies));

    auto reader = PlainTextReader::open(dir / "long.pdf");
    ASSERT_TRUE(reader) << reader.error();
    std::vector<std::string> pieces;
    auto read = reader->read([&](std::string_view piece) -> std::expected<void, std::string> {
        pieces.emplace_back(piece);
        return {};
    });
    ASSERT_TRUE(read) << read.error();
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (const auto& piece : pieces) {
        const auto last_line = piece.substr(piece.rfind('\n') + 1);
        EXPECT_TRUE(last_line.starts_with("End ")) << last_line;
        joined += piece;
    }
    EXPECT_TRUE(joined.ends_with("\nEnd 60"));
    // 51 lines a page; the next page starts far above where the last ended: a blank line.
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), pages * 50 + (pages - 1) * 2);
    EXPECT_EQ(pdf_plain_text(dir / "long.pdf"), joined);

    int calls = 0;
    auto refused = reader->read([&](std::string_view) -> std::expected<void, std::string> {
        ++calls;
        return std::unexpected(std::string("No space left on device (os error 28)"));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No space left on device (os error 28)");
    EXPECT_EQ(calls, 1);
}

// Through the real extractor, in a long document: a blank page adds nothing, however many
// follow one another, and the break between pages depends on where their lines stand.
TEST(PdfText, BlankPagesAndPageBreaksInALongDocument) {
    test::TempDir dir;
    std::vector<test::FixturePage> pages(320);
    std::string expected;
    double previous_y = -1;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const bool blank = k % 80 == 0 || k % 80 == 79 || (k >= 160 && k < 240);
        if (blank) continue;
        const std::string text = "Line " + std::to_string(k + 1);
        const double y = k % 3 == 0 ? 100 : 400;
        pages[k].runs.push_back(test::TextRun{56, y, text});
        // The same height on the next page: one line feed; far apart: a blank line too.
        if (!expected.empty()) expected += y == previous_y ? "\n" : "\n\n";
        expected += text;
        previous_y = y;
    }
    test::make_cairo_pdf(dir / "long.pdf", pages);
    auto text = pdf_plain_text(dir / "long.pdf");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, expected);
}

// Documents of pages that share one resource dictionary, as most producers write them: one
// font, one hidden layer, and the page dictionaries' extra entries as given. Object 6 is the
// same font with S drawn as Z.
struct SharedPage {
    std::string content{};
    std::string entries{};  // e.g. "/Rotate 90"
    std::string annotation{};  // an annotation's appearance stream, drawn over a square
    std::string resources = "3 0 R";
};

std::string shared_resources_pdf(const std::vector<SharedPage>& pages) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>", "",
        "<< /Font << /F1 4 0 R >> /Properties << /Layer 5 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /OCG /Name (Notes) >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [83 /Z] >> >>"};
    std::string kids;
    for (const auto& page : pages) {
        const std::size_t object = bodies.size() + 1;
        kids += std::to_string(object) + " 0 R ";
        std::string annots;
        if (!page.annotation.empty()) annots = " /Annots [" + std::to_string(object + 2) + " 0 R]";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + page.resources + " /Contents " +
                         std::to_string(object + 1) + " 0 R" + annots + " " + page.entries + " >>");
        bodies.push_back(test::stream_body(page.content));
        if (!page.annotation.empty()) {
            bodies.push_back("<< /Type /Annot /Subtype /Square /Rect [56 56 256 106] /Border [0 0 2] /C [1 0 0] "
                             "/AP << /N " + std::to_string(object + 3) + " 0 R >> >>");
            bodies.push_back(test::stream_body(page.annotation,
                                               "/Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources 3 0 R"));
        }
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return test::hand_pdf(bodies);
}

std::vector<std::string> words_in(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Consecutive pages with the same resources are drawn by one interpreter. Whatever a page
// leaves open must not reach the next: its text, and the line feeds and blanks its positions
// call for, are those of the same page read alone.
TEST(PdfText, APageLeavesNothingOpenForTheNextOne) {
    test::TempDir dir;
    const std::string shown = "BT /F1 12 Tf 56 700 Td (Second) Tj 0 -14 Td (line) Tj 200 0 Td (right) Tj ET";
    const std::string first_line = "BT /F1 12 Tf 56 760 Td (First) Tj ET ";
    struct Case {
        const char* what;
        SharedPage first;
        std::string first_text;
    };
    const std::vector<Case> cases = {
        {"a saved state and a matrix", {first_line + "q 2 0 0 2 0 0 cm BT /F1 12 Tf 28 300 Td (big) Tj ET"}, "First\n\nbig"},
        {"a matrix and text state outside any save",
         {first_line + "0.5 0 0 0.5 0 0 cm 3 Tc 150 Tz 5 Ts 20 TL /F1 30 Tf"},
         "First"},
        {"hidden optional content", {first_line + "/OC /Layer BDC BT /F1 12 Tf 56 500 Td (hidden) Tj ET"}, "First"},
        {"a tagged sequence", {first_line + "/P << /MCID 0 >> BDC BT /F1 12 Tf 56 500 Td (tagged) Tj ET"},
         "First\n\ntagged"},
        {"a text object", {first_line + "BT /F1 20 Tf 56 100 Td (open) Tj"}, "First\n\nopen"},
        {"a clip without its path end", {first_line + "0 0 10 10 re W"}, "First"},
        {"a compatibility section", {first_line + "BX 1 2 unknown"}, "First"},
        {"broken operands", {first_line + "/F1 Tf ) ] >> BT (x"}, "First"},
        {"hidden optional content in an annotation",
         {first_line, "", "BT /F1 10 Tf 5 20 Td (note) Tj ET /OC /Layer BDC"},
         "First\n\nnote"},
    };
    // The page after: plain, one that ends a sequence it never began (which a page read alone
    // ignores), ones whose rotation or size differ (too narrow for the last word), and one
    // whose font of the same name is another.
    const std::vector<SharedPage> seconds = {{shown},
                                             {"EMC " + shown},
                                             {shown, "/Rotate 90"},
                                             {shown, "/MediaBox [0 0 250 750]"},
                                             {shown, "", "", "<< /Font << /F1 6 0 R >> >>"}};
    for (const auto& c : cases) {
        for (const auto& second : seconds) {
            SCOPED_TRACE(std::string(c.what) + " / " + second.content.substr(0, 4) + second.entries + second.resources);
            test::write_bytes(dir / "alone.pdf", shared_resources_pdf({second}));
            auto alone = pdf_plain_text(dir / "alone.pdf");
            ASSERT_TRUE(alone) << alone.error();
            if (second.entries.empty()) {
                EXPECT_EQ(*alone, second.resources == "3 0 R" ? "Second\nline right" : "Zecond\nline right");
            }
            test::write_bytes(dir / "both.pdf", shared_resources_pdf({c.first, second, {shown}}));
            auto both = pdf_plain_text(dir / "both.pdf");
            ASSERT_TRUE(both) << both.error();
            // Between pages the breaks follow where the lines stand: a line feed or two, and
            // a blank where the next page starts right of the last word.
            const std::string third = "Second\nline right";
            const bool framed = both->starts_with(c.first_text) && both->ends_with(third) &&
                                both->size() > c.first_text.size() + third.size();
            if (!framed) {
                ADD_FAILURE() << *both;
                continue;
            }
            std::string middle = both->substr(c.first_text.size(), both->size() - c.first_text.size() - third.size());
            const auto start = middle.find_first_not_of("\n ");
            const auto end = middle.find_last_not_of("\n ");
            if (start == std::string::npos) {
                ADD_FAILURE() << *both;
                continue;
            }
            EXPECT_EQ(middle.substr(start, end + 1 - start), *alone);
            EXPECT_NE(middle.substr(0, start).find('\n'), std::string::npos);
            EXPECT_NE(middle.substr(end + 1).find('\n'), std::string::npos);
            // The same words, page by page, as pdftotext reads them.
            EXPECT_EQ(words_in(test::poppler_text(dir / "both.pdf", 1, 1)), words_in(c.first_text));
            EXPECT_EQ(words_in(test::poppler_text(dir / "both.pdf", 2, 2)), words_in(*alone));
        }
    }
}

}  // namespace
}  // namespace trovik::formats
