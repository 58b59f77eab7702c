/*
 * Tests extraction of positioned, styled text items, both from PDFs written by hand as numbered
 * object bodies and from one file made with cairo. pdf_of builds the catalog, the page tree, four
 * shared fonts and any extra objects, then one page and one content stream per string.
 * text_items_of reads items from that, and expect_items compares them within a hundredth of a
 * point. Tables of operator cases cover the text state, and advance_of measures how far one
 * showing moves the pen. Further tests cover saved-state depth, per-page resets, load and decode
 * failures, font lookup, byte decoding and the sort by x.
 */
#include "pdf/extractor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {

// Lets gtest print a TextItem in failure messages, so a mismatch shows text, position, size, page
// and style instead of raw bytes.
void PrintTo(const TextItem& i, std::ostream* os) {
    *os << "{\"" << i.text << "\" at " << i.x << "," << i.y << " size " << i.font_size << " page " << i.page
        << (i.bold ? " bold" : "") << (i.italic ? " italic" : "") << "}";
}

namespace {

using test::hand_pdf;
using test::text_items_of;
using test::stream_body;

// Fonts 3 to 6, the same in every hand-written file below.
const std::vector<std::string> fonts = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /BitstreamVeraSans-Roman >>",
    "<< /Type /Font /Subtype /TrueType /BaseFont /Arial-BoldMT >>",
};
// Names F1 to F4 for objects 3 to 6, the objects that pdf_of places right after the catalog (1)
// and the page tree (2).
const std::string font_resources = "<< /F1 3 0 R /F2 4 0 R /F3 5 0 R /F4 6 0 R >>";

// One page per content stream, each with the fonts above in a Resources dictionary in place
// (unless `page_resources` says otherwise).
std::string pdf_of(const std::vector<std::string>& contents,
                   const std::string& page_resources = "<< /Font " + font_resources + " >>",
                   const std::string& pages_extra = "", std::vector<std::string> extra = {}) {
    // Body k becomes object k+1, so the catalog is object 1. The empty second body holds object
    // number 2 for the page tree, which can only be written once the kids are known.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    bodies.insert(bodies.end(), fonts.begin(), fonts.end());
    std::string kids;
    // Extra objects follow the fonts as objects 7 onward, and pages come after them. With no
    // extras the first page is object 7; with two extras it is object 9.
    std::size_t first_page = bodies.size() + 1 + extra.size();
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    for (std::size_t k = 0; k < contents.size(); ++k) {
        // Each page takes two numbers: the page dictionary, then its content stream. With no
        // extras, pages 1 and 2 are objects 7 and 9, and their streams are 8 and 10.
        std::size_t page = first_page + 2 * k;
        kids += std::to_string(page) + " 0 R ";
        // An empty page_resources leaves /Resources off the page, so fonts can only come from the
        // page tree node through pages_extra.
        std::string resources = page_resources.empty() ? "" : "/Resources " + page_resources;
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + resources + " /Contents " +
                         std::to_string(page + 1) + " 0 R >>");
        bodies.push_back(stream_body(contents[k]));
    }
    // The page tree is filled in last, with every kid and the count, and with pages_extra appended
    // inside the dictionary.
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " " + pages_extra + " >>";
    return hand_pdf(bodies);
}

// The defaults stand for a page with no Tf: size 12, upright, not bold, page 1.
TextItem item(std::string text, float x, float y, float size = 12, bool bold = false, bool italic = false,
              std::uint32_t page = 1) {
    // The aggregate order of TextItem puts page before bold and italic, unlike the parameter order
    // here.
    return TextItem{std::move(text), x, y, size, page, bold, italic};
}

// Positions and sizes within a hundredth of a point: they are computed through matrices.
void expect_items(const std::vector<TextItem>& actual, const std::vector<TextItem>& expected, const std::string& what) {
    // ASSERT stops the test on a count mismatch, so the loop below never indexes past either
    // vector.
    ASSERT_EQ(actual.size(), expected.size()) << what << "\n" << ::testing::PrintToString(actual);
    for (std::size_t k = 0; k < actual.size(); ++k) {
        const TextItem& a = actual[k];
        const TextItem& e = expected[k];
        // Text, page and style must match exactly; only the three floats get the 0.01 tolerance.
        bool same = a.text == e.text && a.page == e.page && a.bold == e.bold && a.italic == e.italic &&
                    std::abs(a.x - e.x) < 0.01f && std::abs(a.y - e.y) < 0.01f &&
                    std::abs(a.font_size - e.font_size) < 0.01f;
        EXPECT_TRUE(same) << what << ": item " << k << " is " << ::testing::PrintToString(a) << ", expected "
                          << ::testing::PrintToString(e);
    }
}

// One content stream, a label for failure messages, and the items it must yield in order.
struct OperatorCase {
    const char* what;
    std::string content;
    std::vector<TextItem> expected;
};

// Each case is a single page with the shared fonts. Some streams show text outside BT and ET, and
// they are still read. For example, "2 0 0 2 72 700 Tm" then "0 -10 Td" moves by -20 on the page,
// to y 680, and the default size 12 shows as 24.
TEST(Extractor, TextStateOperators) {
    const std::vector<OperatorCase> cases = {
        {"TJ joins its strings; a kern is no gap", "BT [(Hel) -120 (lo)] TJ ET", {item("Hello", 0, 0)}},
        {"a TJ move wider than a word gap is one blank", "BT /F2 10 Tf 72 700 Td [(Two) -250 (words) -1500 (apart)] TJ ET",
         {item("Two words apart", 72, 700, 10)}},
        {"white space only is no item, inner blanks kept", "( ) Tj (\t\n) Tj 0 -20 Td (  x ) Tj", {item("  x ", 0, -20)}},
        {"BT resets the text position", "BT 100 700 Td (A) Tj ET BT 0 -20 Td (B) Tj ET",
         {item("A", 100, 700), item("B", 0, -20)}},
        {"Td moves from the line start, Tj advances", "/F2 10 Tf 1 0 0 1 72 700 Tm (A) Tj 0 -14 Td (B) Tj (C) Tj",
         {item("A", 72, 700, 10), item("BC", 72, 686, 10)}},
        {"Td is in text space, scaled by Tm", "2 0 0 2 72 700 Tm (A) Tj 0 -10 Td (B) Tj",
         {item("A", 72, 700, 24), item("B", 72, 680, 24)}},
        {"TD sets the leading that T* uses", "1 0 0 1 50 500 Tm 0 -12 TD (A) Tj T* (B) Tj",
         {item("A", 50, 488), item("B", 50, 476)}},
        {"TL and the quote operators", "1 0 0 1 50 500 Tm 14 TL (A) ' 3 1 (B) \"",
         {item("A", 50, 486), item("B", 50, 472)}},
        {"cm with q and Q", "q 1 0 0 1 100 200 cm BT 10 20 Td (A) Tj ET Q BT 10 20 Td (B) Tj ET",
         {item("A", 110, 220), item("B", 10, 20)}},
        {"a page flipped by cm reads upright", "1 0 0 -1 0 842 cm BT 1 0 0 -1 72 100 Tm (A) Tj ET",
         {item("A", 72, 742)}},
        {"the size is the one the page shows", "0.5 0 0 0.5 0 0 cm BT /F2 20 Tf 3 0 0 3 10 10 Tm (A) Tj ET",
         {item("A", 5, 5, 30)}},
        {"a rise raises the start", "BT 5 Ts 10 10 Td (A) Tj ET", {item("A", 10, 15)}},
        {"too few operands change nothing", "1 0 0 1 5 Tm 7 Td (A) Tj", {item("A", 0, 0)}},
        {"a name counts as 0", "/N 5 Td (A) Tj", {item("A", 0, 5)}},
        {"Tf sets size and style", "/F1 10.5 Tf (A) Tj /F1 Tf 0 -20 Td (B) Tj",
         {item("A", 0, 0, 10.5f, true, true), item("B", 0, -20, 10.5f, true, true)}},
        {"an unknown font keeps the style", "/F1 12 Tf /Zz 9 Tf (A) Tj", {item("A", 0, 0, 9, true, true)}},
        {"a name as size keeps the size", "/F2 14 Tf /F1 /X Tf (A) Tj", {item("A", 0, 0, 14, true, true)}},
        {"'it' anywhere counts as italic", "/F3 8 Tf (A) Tj", {item("A", 0, 0, 8, false, true)}},
        {"'bd' or 'bold' counts as bold", "/F4 8 Tf (A) Tj /F2 9 Tf 0 -20 Td (B) Tj",
         {item("A", 0, 0, 8, true, false), item("B", 0, -20, 9)}},
        {"without a font the bytes are UTF-8", "(\\351) Tj 0 -20 Td (Gr\\303\\274\\303\\237e) Tj",
         {item("\xEF\xBF\xBD", 0, 0), item("Gr\xC3\xBC\xC3\x9F" "e", 0, -20)}},
        {"a showing left of the one before is an item of its own", "(A) ' 1 2 (B) \"",
         {item("A", 0, 0), item("B", 0, 0)}},
        {"integer operands work like reals", "3 4 Td 0.5 0.25 Td (A) Tj", {item("A", 3.5f, 4.25f)}},
    };
    // Each case gets a fresh file, so no text state leaks from one case into the next.
    for (const auto& c : cases) expect_items(text_items_of(pdf_of({c.content})), c.expected, c.what);
}

// Each showing of `content` with font F2 (Times-Roman, standard widths), followed by a
// showing in F1: where that one starts tells how far the text state advanced.
float advance_of(const std::string& content, const std::string& resources = "<< /Font " + font_resources + " >>",
                 std::vector<std::string> extra = {}) {
    // Tm puts the pen at x 100, and the trailing F1 showing marks where the pen stands after
    // content.
    auto items = text_items_of(pdf_of({"BT 1 0 0 1 100 700 Tm " + content + " /F1 10 Tf (|) Tj ET"}, resources, "", extra));
    // -1 signals that nothing was extracted; otherwise the last item's x less the start 100 is the
    // advance.
    return items.empty() ? -1.0f : items.back().x - 100.0f;
}

// Advance is the sum of glyph widths over 1000 times the font size, plus the spacing terms.
TEST(Extractor, AdvancesByGlyphWidths) {
    // Times-Roman: a 444, space 250, b 500.
    EXPECT_NEAR(advance_of("/F2 10 Tf (a b) Tj"), 11.94f, 0.01f);
    // Three glyphs each add Tc 1, the space also adds Tw 2, and Tz 200 doubles the total: 2 ×
    // (11.94 + 3 + 2) = 33.88.
    EXPECT_NEAR(advance_of("/F2 10 Tf 1 Tc 2 Tw 200 Tz (a b) Tj"), 2 * (11.94f + 3 + 2), 0.01f);
    // A TJ number of -1000 moves the pen right by 1000/1000 × 10 = 10, between a (4.44) and b (5).
    EXPECT_NEAR(advance_of("/F2 10 Tf [(a) -1000 (b)] TJ"), 4.44f + 10 + 5, 0.01f);
    // Courier: 600 for every glyph.
    std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>";
    std::string resources = "<< /Font << /F1 3 0 R /C 7 0 R >> >>";
    // The extra Courier-Bold body becomes object 7, as /C names it: 4 × 600/1000 × 10 = 24.
    EXPECT_NEAR(advance_of("/C 10 Tf (iiii) Tj", resources, {courier}), 24.0f, 0.01f);
    // Widths from FirstChar, MissingWidth outside them.
    std::string simple = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Body /FirstChar 65 /Widths [100 200] "
                         "/FontDescriptor 8 0 R >>";
    std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+Body /Flags 32 /MissingWidth 300 >>";
    // A is FirstChar 65 with width 100 and B is width 200. Z lies past the Widths array, so it
    // takes MissingWidth 300: 1 + 2 + 3 at size 10.
    EXPECT_NEAR(advance_of("/C 10 Tf (ABZ) Tj", resources, {simple, descriptor}), 1 + 2 + 3, 0.01f);
    // A composite font: W in both forms, DW for the rest, two bytes per code.
    std::string composite = "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [8 0 R] >>";
    std::string descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /DW 700 "
                             "/W [1 [100 200] 10 20 400] >>";
    // Code 1 gives 100 and code 2 gives 200 from the array form. 0x0F (15) falls in 10..20, giving
    // 400. 0x30 (48) is in no entry, so it takes DW 700. The sum is 1400/1000 × 10 = 14.
    EXPECT_NEAR(advance_of("/C 10 Tf <0001 0002 000F 0030> Tj", resources, {composite, descendant}),
                1 + 2 + 4 + 7, 0.01f);
}

// The stream is 5 5 cm, q, 10 10 cm, 20000 q, then a scale by 2, so A sits at 15,15 at size 24.
// The 20000 Q drop only the scale, leaving B at 15,15 at size 12. The next Q gives back 5,5 for C,
// and the last Q, with nothing saved, leaves D at 5,5.
TEST(Extractor, SavedStatesBeyondTheLimitStillPairUp) {
    // More q than are kept: the Q that match them restore nothing, the rest restore in order.
    const std::size_t n = 20000;
    std::string content = "1 0 0 1 5 5 cm q 1 0 0 1 10 10 cm";
    for (std::size_t k = 0; k < n; ++k) content += " q";
    content += " 2 0 0 2 0 0 cm BT (A) Tj ET";
    for (std::size_t k = 0; k < n; ++k) content += " Q";
    content += " BT (B) Tj ET Q BT (C) Tj ET Q Q BT (D) Tj ET";
    expect_items(text_items_of(pdf_of({content})), {item("A", 15, 15, 24), item("B", 15, 15), item("C", 5, 5), item("D", 5, 5)},
                 "deep q");
}

// Font and position reset on every page: B on page 2 is back at 0,0 at size 12, plain. The empty
// third page yields nothing, yet C still carries page 4.
TEST(Extractor, EveryPageStartsAfresh) {
    auto items = text_items_of(pdf_of({"/F1 20 Tf 10 10 Td (A) Tj", "(B) Tj", "", "/F2 5 Tf (C) Tj"}));
    // EXPECT_EQ compares with TextItem's equality, with no tolerance; all these values are exact.
    EXPECT_EQ(items, (std::vector<TextItem>{item("A", 10, 10, 20, true, true, 1), item("B", 0, 0, 12, false, false, 2),
                                            item("C", 0, 0, 5, false, false, 4)}));
}

TEST(Extractor, FailuresOfLoadAndContent) {
    test::TempDir dir;
    auto missing = extract_text_items(dir / "missing.pdf");
    ASSERT_FALSE(missing);
    // rfind with position 0 only checks the prefix, since the rest of the message comes from the
    // loader.
    EXPECT_EQ(missing.error().rfind("Failed to load PDF: ", 0), 0u) << missing.error();

    // The third page's stream is not Flate data at all, and its stored bytes are no content.
    test::write_bytes(dir / "bad.pdf",
                      hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
                                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", stream_body("(one) Tj"),
                                "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", stream_body("(two) Tj"),
                                "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
                                stream_body("(never closed Tj", "/Filter /FlateDecode")}));
    auto bad = extract_text_items(dir / "bad.pdf");
    ASSERT_FALSE(bad);
    // One undecodable stream fails the whole extraction, although pages one and two are readable.
    EXPECT_EQ(bad.error(), "Failed to decode content: Could not decode content");

    // A page without Contents gives nothing and is no failure.
    std::string no_contents = hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
    // This file has no fonts and no MediaBox-dependent content; it only checks that a page lacking
    // Contents is skipped.
    EXPECT_TRUE(text_items_of(no_contents).empty());
}

TEST(Extractor, FontsAreFoundThroughReferencesAndInheritance) {
    // Resources and Font dictionary by reference (objects 7 and 8).
    auto by_reference = text_items_of(pdf_of({"/F1 9 Tf (A) Tj"}, "7 0 R", "",
                                       {"<< /Font 8 0 R >>", "<< /F1 3 0 R >>"}));
    EXPECT_EQ(by_reference, std::vector<TextItem>{item("A", 0, 0, 9, true, true)});

    // Resources only on the page-tree node above the page.
    auto inherited = text_items_of(pdf_of({"/F4 9 Tf (A) Tj"}, "", "/Resources << /Font " + font_resources + " >>"));
    EXPECT_EQ(inherited, std::vector<TextItem>{item("A", 0, 0, 9, true, false)});

    // A font written in place serves as well as a referenced one.
    auto in_place = text_items_of(pdf_of({"/FA 9 Tf (A) Tj /F2 9 Tf (B) Tj"},
                                   "<< /Font << /FA << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> /F2 4 0 R >> >>"));
    // B starts where A ends: Helvetica-Bold's A is 0.722 wide.
    expect_items(in_place, {item("A", 0, 0, 9, true), item("B", 6.498f, 0, 9)}, "in place");

    // A name that is not UTF-8 finds nothing, though the dictionary has those very bytes.
    auto odd_name = text_items_of(pdf_of({"/F1 9 Tf /#E9 8 Tf (A) Tj"}, "<< /Font << /F1 3 0 R /#E9 4 0 R >> >>"));
    EXPECT_EQ(odd_name, std::vector<TextItem>{item("A", 0, 0, 8, true, true)});

    // Fonts without BaseFont leave the style alone.
    auto no_base = text_items_of(pdf_of({"/F1 9 Tf /FX 8 Tf (A) Tj"},
                                  "<< /Font << /F1 3 0 R /FX << /Type /Font /Subtype /Type3 >> >> >>"));
    EXPECT_EQ(no_base, std::vector<TextItem>{item("A", 0, 0, 8, true, true)});
}

TEST(Extractor, ShownBytesAreDecodedThroughTheFont) {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "2 beginbfchar <0001> <0048> <0007> <D83DDE00> endbfchar\n"
        "2 beginbfrange <0002> <0004> <0061> <0005> <0006> [<00660069> <00DF>] endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    // The extra bodies are objects 7 to 16 in order. The CMap stream is object 10, which the Type0
    // font names as its ToUnicode.
    std::vector<std::string> extra = {
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Serif /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Mixed /Encoding << /BaseEncoding /MacRomanEncoding "
        "/Differences [65 /uni0141 /eacute 200 /u1F600 /notaglyph] >> >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans-Oblique /Encoding /Identity-H "
        "/DescendantFonts [] /ToUnicode 10 0 R >>",
        stream_body(cmap),
        "<< /Type /Font /Subtype /Type0 /BaseFont /NoMap /Encoding /Identity-H >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Plain /Encoding /StandardEncoding >>",
        // 13 to 16: Type 1 fonts without an Encoding: a text font, Symbol, a symbolic font.
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Pi /FontDescriptor 16 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Pi /Flags 4 >>",
    };
    std::string resources =
        "<< /Font << /W 7 0 R /D 8 0 R /C 9 0 R /N 11 0 R /S 12 0 R /H 13 0 R /Y 14 0 R /P 15 0 R >> >>";
    // Each font change starts a new item, which gives eight items in resource order: W, D, C, N,
    // S, H, Y, P.
    auto items = text_items_of(pdf_of({"/W 9 Tf (\\200\\344 \\226) Tj "
                                 "/D 9 Tf (AB\\212\\310\\311) Tj "
                                 "/C 9 Tf <0001 0002 0004 0005 0006 0007 0009> Tj "
                                 "/N 9 Tf (K\\303\\266ln) Tj "
                                 "/S 9 Tf (it's) Tj "
                                 "/H 9 Tf (Stra\\373e it's \\256ne) Tj /Y 9 Tf (\\373) Tj /P 9 Tf (\\373) Tj"},
                                resources, "", extra));
    std::vector<std::string> texts;
    for (const auto& i : items) texts.push_back(i.text);
    // For D, codes 65, 66, 200 and 201 come from Differences (the last names no glyph, so U+FFFD),
    // while \212 comes from MacRoman. For C, 0002 and 0004 fall in the range starting at a, 0005
    // and 0006 index its array, and 0009 is unmapped.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "\xE2\x82\xAC\xC3\xA4 \xE2\x80\x93",                                    // WinAnsi
                         "\xC5\x81\xC3\xA9\xC3\xA4\xF0\x9F\x98\x80\xEF\xBF\xBD",              // Differences
                         "Hac" "fi" "\xC3\x9F\xF0\x9F\x98\x80\xEF\xBF\xBD",                    // ToUnicode
                         "K\xC3\xB6ln",                                                         // no map: UTF-8
                         "it\xE2\x80\x99s",                                                     // Standard
                         "Stra\xC3\x9F" "e it\xE2\x80\x99s fine",  // no Encoding: built-in standard; fi as letters
                         "\xEF\xBF\xBD", "\xEF\xBF\xBD",                                  // symbolic: not standard
                     }));
    // items[2] is the Type0 font whose name ends in Oblique; it reads as italic and not bold.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_TRUE(items[2].italic);
    EXPECT_FALSE(items[2].bold);
}

// The PDF is made by cairo, so how lines split into operations is up to it; only letters per page
// and style are checked.
TEST(Extractor, CairoFixturesInFourLanguages) {
    test::TempDir dir;
    test::make_cairo_pdf(dir / "in.pdf",
                         {test::FixturePage{595, 842,
                                            {{72, 100, "Grüße aus Köln", 14, true, false},
                                             {320, 100, "Łódź, żółć", 12, false, true},
                                             {72, 130, "Съешь же ещё", 12, true, true},
                                             {320, 130, "Où est l'hôtel ?", 10}}},
                          test::FixturePage{595, 842, {{72, 100, "Страница два", 12}}}});
    auto items = extract_text_items(dir / "in.pdf");
    ASSERT_TRUE(items) << items.error();
    // The producer may split a line into several operations and leave blanks out as moves;
    // joined per page and style, the letters read back in order.
    std::string bold_upright, italic_only, bold_italic, plain, page_two;
    // Items are grouped by style on page 1; page 2 has one plain line, so it is gathered without
    // regard to style.
    for (const auto& i : *items) {
        if (i.page == 2) {
            page_two += i.text;
        } else if (i.bold && i.italic) {
            bold_italic += i.text;
        } else if (i.bold) {
            bold_upright += i.text;
        } else if (i.italic) {
            italic_only += i.text;
        } else {
            plain += i.text;
        }
    }
    // Blanks may be spaces or pen moves depending on the producer, so they are removed before
    // comparing.
    auto letters = [](std::string s) {
        std::erase(s, ' ');
        return s;
    };
    EXPECT_EQ(letters(bold_upright), "GrüßeausKöln");
    EXPECT_EQ(letters(italic_only), "Łódź,żółć");
    EXPECT_EQ(letters(bold_italic), "Съешьжеещё");
    EXPECT_EQ(letters(plain), "Oùestl'hôtel?");
    EXPECT_EQ(letters(page_two), "Страницадва");
    // Positions are on the page, y upwards, though cairo draws top-down.
    EXPECT_NEAR(items->front().x, 72.0f, 0.01f);
    // Cairo's y of 100 from the top of an 842-point page reads as 842 - 100 = 742 in page space.
    EXPECT_NEAR(items->front().y, 742.0f, 0.01f);
    EXPECT_NEAR(items->front().font_size, 14.0f, 0.01f);
}

TEST(Extractor, SortByXIsStableAndTakesNaNAsEqual) {
    std::vector<TextItem> items = {item("a", 72, 0), item("b", 50, 0), item("c", 72, 0), item("d", 10, 0)};
    sort_text_items_by_x(items);
    std::string order;
    for (const auto& i : items) order += i.text;
    // The sort is stable: a and c share x 72 and keep their input order after b (50), with d (10)
    // first.
    EXPECT_EQ(order, "dbac");

    // A NaN x only has to leave the sort well defined; the order of the three is not checked, only
    // that none is lost.
    std::vector<TextItem> with_nan = {item("a", 5, 0), item("b", NAN, 0), item("c", 1, 0)};
    sort_text_items_by_x(with_nan);  // well defined; b stays between its equals
    EXPECT_EQ(with_nan.size(), 3u);
}

}  // namespace
}  // namespace trovik::pdf
