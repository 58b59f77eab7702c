#include "formats/pdf_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace trovik::formats
