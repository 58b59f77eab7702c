// The text state as real producers drive it: one small content stream per habit, and the real
// producers on this machine, read back as items and compared with poppler's reading.

#include <gtest/gtest.h>

#include <sstream>

#include "pdf/converter.hpp"
#include "pdf/extractor.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::deflate;
using test::hand_pdf;
using test::text_items_of;
using test::stream_body;

// Widths as a producer writes them for a simple TrueType font: space 278, letters 500.
std::string widths_font(const std::string& base, const std::string& extra = "") {
    std::string widths;
    for (int code = 32; code < 127; ++code) widths += code == 32 ? "278 " : "500 ";
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + base + " /FirstChar 32 /Widths [" + widths +
           "] /Encoding /WinAnsiEncoding " + extra + " >>";
}

// One page showing `content` with F1 (object 3) and `more` objects from 6 on.
std::string page_pdf(const std::string& content, const std::string& font = widths_font("ABCDEF+Sans"),
                     const std::string& resources_extra = "", const std::vector<std::string>& more = {},
                     const std::string& font_entries = "/F1 3 0 R") {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << " + font_entries + " >> " +
            resources_extra + " >> /Contents 5 0 R >>",
        stream_body(content)};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return hand_pdf(bodies);
}

std::vector<std::string> texts_of(const std::vector<TextItem>& items) {
    std::vector<std::string> texts;
    for (const auto& i : items) texts.push_back(i.text);
    return texts;
}

using Texts = std::vector<std::string>;

TEST(ExtractorHabits, TexKerningAndWordGapsInsideTJ) {
    auto items = text_items_of(page_pdf("BT /F1 9.96 Tf 72 700 Td [(T)83(e)-28(X)-333(sets)-334(w)28(ords)-1000(b)27(y)]TJ "
                                   "0 -11.96 Td [(k)-28(erning)-333(and)-250(gaps)]TJ ET"));
    EXPECT_EQ(texts_of(items), (Texts{"TeX sets words by", "kerning and gaps"}));
}

TEST(ExtractorHabits, OfficeSuitesOneBtTdPerLine) {
    auto items = text_items_of(page_pdf("q 0.1 0 0 0.1 0 0 cm BT /F1 120 Tf 0 g 720 7800 Td (First line) Tj ET Q\n"
                                   "q 0.1 0 0 0.1 0 0 cm BT /F1 120 Tf 0 g 720 7660 Td (Second line) Tj ET Q\n"
                                   "q 0.1 0 0 0.1 0 0 cm BT /F1 120 Tf 0 g 720 7520 Td [(Third)-278(line)] TJ ET Q"));
    ASSERT_EQ(texts_of(items), (Texts{"First line", "Second line", "Third line"}));
    EXPECT_NEAR(items[0].x, 72, 0.01);
    EXPECT_NEAR(items[0].y, 780, 0.01);
    EXPECT_NEAR(items[2].y, 752, 0.01);
    EXPECT_NEAR(items[0].font_size, 12, 0.01);
}

TEST(ExtractorHabits, BrowsersPlaceEachGlyphUnderAFlippedScaledMatrix) {
    // Every glyph its own Tj at its own Tm, a cm per line, the word gap left as a move.
    std::string content = "q 1 0 0 -1 0 842 cm ";
    auto line = [&](double y, const std::string& text) {
        content += "q 1 0 0 1 72 " + std::to_string(y) + " cm BT /F1 1 Tf ";
        double x = 0;
        for (char c : text) {
            if (c != ' ') content += "12 0 0 -12 " + std::to_string(x) + " 0 Tm (" + std::string(1, c) + ") Tj ";
            x += c == ' ' ? 12 * 0.278 : 12 * 0.5;
        }
        content += "ET Q ";
    };
    line(100, "Hello world");
    line(116, "second line");
    content += "Q";
    auto items = text_items_of(page_pdf(content));
    ASSERT_EQ(texts_of(items), (Texts{"Hello world", "second line"}));
    EXPECT_NEAR(items[0].x, 72, 0.01);
    EXPECT_NEAR(items[0].y, 742, 0.01);
    EXPECT_NEAR(items[1].y, 726, 0.01);
    EXPECT_NEAR(items[0].font_size, 12, 0.01);
}

TEST(ExtractorHabits, PagesFlippedByCmAndTableColumns) {
    // cairo and Quartz draw top-down under one flip; a wide gap on a line is a column.
    auto items = text_items_of(page_pdf("1 0 0 -1 0 842 cm BT /F1 10 Tf 1 0 0 -1 72 100 Tm (Name) Tj "
                                   "1 0 0 -1 300 100 Tm (Amount) Tj 1 0 0 -1 72 114 Tm (Widget) Tj "
                                   "1 0 0 -1 300 114 Tm (12,5) Tj ET"));
    ASSERT_EQ(texts_of(items), (Texts{"Name", "Amount", "Widget", "12,5"}));
    EXPECT_NEAR(items[0].y, 742, 0.01);
    EXPECT_NEAR(items[2].y, 728, 0.01);
    EXPECT_NEAR(items[1].x, 300, 0.01);
}

TEST(ExtractorHabits, SubsetsOfOneFaceJoinWithinAWord) {
    // cairo puts the glyphs of one face into several subset fonts, switching inside a word;
    // another face on the same line is a piece of its own.
    auto items = text_items_of(page_pdf("BT /F1 10 Tf 72 700 Td (Za) Tj /F2 10 Tf (z) Tj /F1 10 Tf (lc) Tj "
                                   "/F3 10 Tf ( other) Tj ET",
                                   widths_font("ABCDEF+DejaVuSans"), "",
                                   {widths_font("GHIJKL+DejaVuSans"), widths_font("MNOPQR+DejaVuSerif")},
                                   "/F1 3 0 R /F2 6 0 R /F3 7 0 R"));
    EXPECT_EQ(texts_of(items), (Texts{"Zazlc", " other"}));
}

TEST(ExtractorHabits, TurnedPagesReadAsShown) {
    // Landscape pages made by turning portrait ones: the text runs up or down the page.
    struct Case {
        const char* rotate;
        std::string content;
    };
    for (const Case& c : {Case{"90", "BT /F1 10 Tf 0 1 -1 0 100 72 Tm (first line) Tj 0 1 -1 0 114 72 Tm (second line) Tj ET"},
                          Case{"-270", "BT /F1 10 Tf 0 1 -1 0 100 72 Tm (first line) Tj 0 1 -1 0 114 72 Tm (second line) Tj ET"},
                          Case{"270", "BT /F1 10 Tf 0 -1 1 0 500 770 Tm (first line) Tj 0 -1 1 0 486 770 Tm (second line) Tj ET"},
                          Case{"180", "BT /F1 10 Tf -1 0 0 -1 523 742 Tm (first line) Tj -1 0 0 -1 523 756 Tm (second line) Tj ET"}}) {
        std::string pdf = hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                        std::string("<< /Type /Pages /Kids [4 0 R] /Count 1 /Rotate ") + c.rotate + " >>",
                        widths_font("Sans"),
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                        "/Contents 5 0 R >>",
                        stream_body(c.content)});
        auto items = text_items_of(pdf);
        ASSERT_EQ(texts_of(items), (Texts{"first line", "second line"})) << c.rotate;
        EXPECT_NEAR(items[0].x, 72, 0.01) << c.rotate;
        EXPECT_GT(items[0].y, items[1].y) << c.rotate;
        EXPECT_NEAR(items[0].y - items[1].y, 14, 0.01) << c.rotate;
    }
}

TEST(ExtractorHabits, GhostscriptLinesShownWithQuotes) {
    auto items = text_items_of(page_pdf("BT /F1 10 Tf 12 TL 72 700 Td (line one) Tj (line two) ' 2 0 (line three) \" ET"));
    ASSERT_EQ(texts_of(items), (Texts{"line one", "line two", "line three"}));
    EXPECT_NEAR(items[1].y, 688, 0.01);
    EXPECT_NEAR(items[2].y, 676, 0.01);
}

TEST(ExtractorHabits, TextInFormXObjects) {
    // An overlay as qpdf writes it: the page's own content, then a form with its own matrix and
    // resources; a form that draws itself, and two that draw each other, end.
    std::string form_font = widths_font("Overlay-Bold");
    auto items = text_items_of(page_pdf(
        "BT /F1 10 Tf 72 700 Td (page text) Tj ET q 1 0 0 1 100 0 cm /Fx1 Do Q /Loop Do /Ping Do",
        widths_font("Sans"), "/XObject << /Fx1 6 0 R /Loop 8 0 R /Ping 9 0 R >>",
        {stream_body("BT /FF 10 Tf 10 10 Td (in the form) Tj ET",
                     "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Matrix [1 0 0 1 0 50] "
                     "/Resources << /Font << /FF 7 0 R >> >>"),
         form_font,
         stream_body("BT /F1 10 Tf 300 300 Td (loop) Tj ET /Loop Do",
                     "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 3 0 R >> /XObject << /Loop 8 0 R >> >>"),
         stream_body("BT /F1 10 Tf 400 400 Td (ping) Tj ET /Pong Do",
                     "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 3 0 R >> /XObject << /Pong 10 0 R >> >>"),
         stream_body("BT /F1 10 Tf 400 380 Td (pong) Tj ET /Ping Do",
                     "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 3 0 R >> /XObject << /Ping 9 0 R >> >>")}));
    ASSERT_EQ(texts_of(items), (Texts{"page text", "in the form", "loop", "ping", "pong"}));
    EXPECT_NEAR(items[1].x, 110, 0.01);
    EXPECT_NEAR(items[1].y, 60, 0.01);
    EXPECT_TRUE(items[1].bold);
}

TEST(ExtractorHabits, FormsNestedDeeperThanTheLimitEnd) {
    // A chain of 100 forms, each drawing the next: the first ones show, the extraction ends.
    std::vector<std::string> forms;
    const int n = 100;
    for (int k = 0; k < n; ++k) {
        std::string next = k + 1 < n ? "/XObject << /N " + std::to_string(7 + k) + " 0 R >>" : "";
        forms.push_back(stream_body("BT /F1 10 Tf 72 " + std::to_string(800 - 7 * k) + " Td (f" + std::to_string(k) +
                                        ") Tj ET /N Do",
                                    "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 3 0 R >> " + next + " >>"));
    }
    auto items = text_items_of(page_pdf("/N Do", widths_font("Sans"), "/XObject << /N 6 0 R >>", forms));
    ASSERT_GE(items.size(), 16u);
    ASSERT_LT(items.size(), 100u);
    EXPECT_EQ(items.front().text, "f0");
}

TEST(ExtractorHabits, FormsThatMultiplyEnd) {
    // Thirty levels, each form drawing the next twice: 2^30 draws if nothing stopped them.
    std::vector<std::string> forms;
    const int n = 30;
    for (int k = 0; k < n; ++k) {
        std::string next = k + 1 < n ? "/XObject << /N " + std::to_string(7 + k) + " 0 R >>" : "";
        forms.push_back(stream_body("BT /F1 10 Tf 72 700 Td (x) Tj ET /N Do /N Do",
                                    "/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 3 0 R >> " + next + " >>"));
    }
    auto items = text_items_of(page_pdf("/N Do", widths_font("Sans"), "/XObject << /N 6 0 R >>", forms));
    EXPECT_GT(items.size(), 1000u);
    EXPECT_LE(items.size(), 10000u);
}

TEST(ExtractorHabits, SimpleFontWithTwoByteCodeSpaceAndOneByteCodes) {
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                       "5 beginbfchar <54> <0054> <68> <0068> <69> <0069> <73> <0073> <20> <0020> endbfchar\n"
                       "1 beginbfrange <61> <65> <0061> endbfrange\n"
                       "endcmap end end\n";
    auto items = text_items_of(page_pdf("BT /F1 10 Tf 72 700 Td (This is a bad cab) Tj ET",
                                   widths_font("ABCDEF+Sans", "/ToUnicode 6 0 R"), "", {stream_body(cmap)}));
    EXPECT_EQ(texts_of(items), (Texts{"This is a bad cab"}));
}

TEST(ExtractorHabits, StrayDelimitersInContentAndToUnicodeMap) {
    // A stray ")" and a bad hex string lose only themselves; a compressed map of a million
    // stray ")" ends as well.
    std::string cmap = std::string(1000000, ')') + "\n1 beginbfchar <41> <0042> endbfchar\n";
    auto items = text_items_of(page_pdf("BT /F1 10 Tf 72 700 Td (before) Tj ) <zz> Tj 0 -20 Td (after) Tj "
                                   "/F2 10 Tf 0 -20 Td (A) Tj ET",
                                   widths_font("Sans"), "",
                                   {stream_body(deflate(cmap), "/Filter /FlateDecode"),
                                    widths_font("Mapped", "/ToUnicode 6 0 R")},
                                   "/F1 3 0 R /F2 7 0 R"));
    EXPECT_EQ(texts_of(items), (Texts{"before", "after", "B"}));
}

TEST(ExtractorHabits, SubsetTagsTellNoStyle) {
    EXPECT_FALSE(base_font_is_italic("QITXYZ+Helvetica"));
    EXPECT_FALSE(base_font_is_bold("ABCBDX+Times-Roman"));
    EXPECT_TRUE(base_font_is_bold("ABCDEF+Arial-BoldMT"));
    EXPECT_TRUE(base_font_is_italic("ABCDEF+DejaVuSans-Oblique"));
    // Not a tag: lower-case letters, or fewer than six.
    EXPECT_TRUE(base_font_is_italic("qitxyz+Helvetica"));
    EXPECT_TRUE(base_font_is_bold("BD+Times"));
}

// The words of a text, in order.
Texts words_of(const std::string& text) {
    std::istringstream in(text);
    Texts words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Each producer's file: the items, joined in order, read as poppler's raw reading does.
void expect_poppler_words(const std::filesystem::path& pdf) {
    auto raw = test::run_command({"pdftotext", "-raw", "-enc", "UTF-8", pdf.string(), "-"});
    ASSERT_EQ(raw.exit_code, 0) << raw.output;
    auto items = extract_text_items(pdf);
    ASSERT_TRUE(items) << items.error();
    std::string joined;
    for (const auto& i : *items) joined += i.text + "\n";
    EXPECT_EQ(words_of(joined), words_of(raw.output)) << pdf;
}

TEST(ExtractorHabits, RealProducersReadAsPopplerReadsThem) {
    test::TempDir dir;
    // ghostscript from PostScript: standard fonts, one show per line.
    test::write_bytes(dir / "in.ps",
                      "%!PS\n/Times-Roman findfont 12 scalefont setfont\n72 700 moveto (Ghostscript writes) show\n"
                      "72 686 moveto (these two lines of text.) show\n"
                      "/Helvetica-Bold findfont 10 scalefont setfont 72 660 moveto (A bold line) show\nshowpage\n");
    auto gs = test::run_command({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                 "-sOutputFile=" + (dir / "gs.pdf").string(), (dir / "in.ps").string()});
    ASSERT_EQ(gs.exit_code, 0) << gs.output;
    expect_poppler_words(dir / "gs.pdf");

    // cairo: embedded subsets, a flipped page.
    test::make_cairo_pdf(dir / "cairo.pdf", {test::FixturePage{595, 842,
                                                               {{72, 100, "Cairo draws this line", 12},
                                                                {72, 116, "and this one below it.", 12, true},
                                                                {72, 140, "Grüße aus Köln", 11, false, true}}}});
    expect_poppler_words(dir / "cairo.pdf");

    // mupdf: a page written with its own content stream and a standard font.
    test::write_bytes(dir / "page.txt", "%%MediaBox 0 0 595 842\n%%Font F1 Helvetica\n"
                                        "BT /F1 12 Tf 72 700 Td (Written by mutool) Tj 0 -14 Td (on two lines) Tj ET\n");
    auto mutool = test::run_command({"mutool", "create", "-o", (dir / "mutool.pdf").string(), (dir / "page.txt").string()});
    ASSERT_EQ(mutool.exit_code, 0) << mutool.output;
    expect_poppler_words(dir / "mutool.pdf");

    // qpdf: the mupdf page overlaid on the cairo one, so the overlay's text comes from a form.
    test::run_command({"qpdf", (dir / "cairo.pdf").string(), "--overlay", (dir / "mutool.pdf").string(), "--",
                       (dir / "overlay.pdf").string()});
    auto items = extract_text_items(dir / "overlay.pdf");
    ASSERT_TRUE(items) << items.error();
    std::string joined;
    for (const auto& i : *items) joined += i.text + " ";
    EXPECT_NE(joined.find("Cairo draws this line"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Written by mutool"), std::string::npos) << joined;
}

}  // namespace
}  // namespace trovik::pdf
