/*
 * Checks the PDF creator from its parts up to whole runs. add_text_pages lays text out as
 * Helvetica lines on A4 pages, and picture_placement works out the transform that scales and
 * centres an image. input_kind and file_extension pick an input's kind from its name. The
 * CreatePdf tests call create_pdf on files in the fixture's folder and read the result back by
 * object number, through Document::load, and through the qpdf, text, page-size and rendering
 * fixtures. Together they pin the object numbering, the page tree, image streams, soft masks,
 * skipped inputs, error messages, and the rule that a failed run leaves the output untouched.
 */
#include "pdf/creator.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "formats/picture_fixtures.hpp"
#include "formats/zip_fixtures.hpp"
#include "pdf/model/document.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;

// The content bytes of each page, in order.
Strings page_contents(const Document& document, const std::vector<ObjectId>& pages) {
    // Follows each page's /Contents reference to its stream and takes the stream's stored data,
    // not decoded data. Text pages are stored unfiltered, so this is the operator text itself. It
    // expects each page's Contents to be one reference to a stream, as add_text_pages writes it.
    Strings out;
    for (ObjectId page : pages) {
        const Dictionary* dict = document.get(page)->as_dictionary();
        const ObjectId contents = *dict->get("Contents")->as_reference();
        out.push_back(document.get(contents)->as_stream()->data);
    }
    return out;
}

// Lays the text into a fresh document and returns one content string per page. An empty or
// all-blank text makes no page, so the result is an empty list.
Strings laid_out(std::string_view text) {
    Document document = Document::create("1.4");
    auto pages = add_text_pages(document, text);
    EXPECT_TRUE(pages);
    return page_contents(document, *pages);
}

// One page showing these lines from the top.
std::string page_of(const Strings& lines, int first_y = 800) {
    // Only the first line gets an absolute position at x 50. Each later line moves 14 points down
    // from the one before it. For example, {"a", "b"} gives "BT /F1 12 Tf 50 800 Td (a) Tj 0 -14
    // Td (b) Tj ET". The lines must already be escaped and in WinAnsi bytes.
    std::string out = "BT /F1 12 Tf ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += i == 0 ? fmt::format("50 {} Td ({}) Tj ", first_y, lines[i]) : fmt::format("0 -14 Td ({}) Tj ", lines[i]);
    }
    return out + "ET";
}

// Joins `count` copies with single blanks, so count words of n letters take count × (n + 1) − 1
// bytes. For example, 45 × "a" is 89 bytes.
std::string words(std::size_t count, const std::string& word) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? " " : "") + word;
    return out;
}

// A line holds at most 90 bytes. A word longer than that is never broken: it gets a line of its
// own, and the words around it go on the lines before and after.
TEST(TextPages, OnePageTexts) {
    // 120 bytes that fit the width of a line.
    const std::string long_word(120, 'i');
    struct Case {
        std::string text;
        Strings pages;
    };
    // "\nb" shows that an empty first line still takes its 14 points. "b" starts one line down, at
    // 786, and as the first placed line it gets the absolute Td.
    const Case cases[] = {
        {"", {}},
        {"Hello", {"BT /F1 12 Tf 50 800 Td (Hello) Tj ET"}},
        {"a\nb", {page_of({"a", "b"})}},
        {"a\r\nb\r\n", {page_of({"a", "b"})}},
        {"a\nb\n", {page_of({"a", "b"})}},
        {"a\n\nb", {page_of({"a", "", "b"})}},
        {"\nb", {"BT /F1 12 Tf 50 786 Td (b) Tj ET"}},
        // Any run of white space is one blank, a line of it a blank line.
        {"  x \t\v\f y\xC2\xA0z\xE3\x80\x80q\xE2\x80\x89r\rs  ", {page_of({"x y z q r s"})}},
        {"a\n \t\nb", {page_of({"a", "", "b"})}},
        {" \t\n\n", {}},
        {"f(x) = y\\", {page_of({"f\\(x\\) = y\\\\"})}},
        // Written in WinAnsiEncoding, which Helvetica's font dictionary names.
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE2\x80\x9Equote\xE2\x80\x9C", {page_of({"Gr\xFC\xDF" "e \x80 \x84quote\x93"})}},
        // A leading byte-order mark is dropped.
        {"\xEF\xBB\xBFHi", {page_of({"Hi"})}},
        // 45 words make 89 bytes; a 46th would make 91.
        {words(100, "a"), {page_of({words(45, "a"), words(45, "a"), words(10, "a")})}},
        // Exactly 90 bytes fit.
        {words(44, "a") + " bb c", {page_of({words(44, "a") + " bb", "c"})}},
        // Counted in bytes: 18 words of 4 letters take 89 bytes, "ü" adds two.
        {words(18, "ilij") + " \xC3\xBC", {page_of({words(18, "ilij"), "\xFC"})}},
        {long_word + " next", {page_of({long_word, "next"})}},
        {"a " + long_word + " b", {page_of({"a", long_word, "b"})}},
    };
    // The input text is streamed after a failure so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(laid_out(c.text), c.pages) << c.text;
}

// The 55 lines split 54 and 1: the 55th starts the second page at the top.
TEST(TextPages, FiftyFourLinesFillAPage) {
    Strings numbered;
    std::string text;
    for (int i = 1; i <= 55; ++i) {
        numbered.push_back("line" + std::to_string(i));
        text += numbered.back() + "\n";
    }
    EXPECT_EQ(laid_out(text), (Strings{page_of(Strings(numbered.begin(), numbered.begin() + 54)), page_of({"line55"})}));

    // Blank lines move down too; a page without a placed line is made only when it fills up.
    EXPECT_EQ(laid_out(std::string(53, '\n')), Strings{});
    // The 54th blank line fills the page, which is kept as a text object with no line in it.
    EXPECT_EQ(laid_out(std::string(54, '\n')), Strings{"BT /F1 12 Tf ET"});
    EXPECT_EQ(laid_out(std::string(54, '\n') + "b"), (Strings{"BT /F1 12 Tf ET", page_of({"b"})}));
    EXPECT_EQ(laid_out(std::string(53, '\n') + "b\n\nc"),
              (Strings{"BT /F1 12 Tf 50 58 Td (b) Tj ET", "BT /F1 12 Tf 50 786 Td (c) Tj ET"}));
}

// Reserving numbers 1 and 2 leaves them for the page tree and the catalog, as create_pdf numbers
// them. Each call stores a content stream and then its page, for each page, and then one font
// object of its own.
TEST(TextPages, PagesAreStoredUnderTheNextNumbersAndTheirFontAfterThem) {
    Document document = Document::create("1.4");
    document.set_max_object_number(2);
    // "one" becomes content 3 and page 4, with font 5.
    auto first = add_text_pages(document, "one");
    // 60 newlines: 54 blank lines fill a first page (content 6, page 7). "two" follows the
    // remaining 6 blank lines on a second page (content 8, page 9), and font 10 comes after them.
    auto second = add_text_pages(document, std::string(60, '\n') + "two");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (std::vector<ObjectId>{{4, 0}}));
    EXPECT_EQ(*second, (std::vector<ObjectId>{{7, 0}, {9, 0}}));
    EXPECT_EQ(document.max_object_number(), 10u);

    // Given a resource dictionary that points at font 5, add_text_page adds no font: only content
    // 11 and page 12.
    auto page = add_text_page(document, "BT ET", Dictionary{{"F1", Object::reference(5)}});
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, (ObjectId{12, 0}));
    const std::string saved = *document.serialize();
    // The saved pages carry no /Parent yet; only their Resources point at their font.
    for (const std::string object : {
             "\n4 0 obj\n<< /Type /Page /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << /Font << /F1 5 0 R >> "
             ">> >>\nendobj",
             "\n5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj",
             "\n9 0 obj\n<< /Type /Page /MediaBox [0 0 595 842] /Contents 8 0 R /Resources << /Font << /F1 10 0 R >> "
             ">> >>\nendobj",
             "\n11 0 obj\n<< /Length 5 >>\nstream\nBT ET\nendstream\nendobj",
             "\n12 0 obj\n<< /Type /Page /MediaBox [0 0 595 842] /Contents 11 0 R /Resources << /Font << /F1 5 0 R >> "
             ">> >>\nendobj",
         }) {
        EXPECT_NE(saved.find(object), std::string::npos) << object;
    }
}

// The picture is scaled to 90 % of whichever page side binds: 0.9 × 595 = 535.5 wide, or 0.9 × 842
// = 757.8 high. It is then centred. For 1000 × 1000 the width binds: 535.5 square, at x = (595 −
// 535.5) / 2 = 29.75 and y = (842 − 535.5) / 2 = 153.25. The trailing digits in some cases are
// single-precision rounding.
TEST(PicturePlacement, ScaledToNinetyPercentAndCentred) {
    const std::tuple<std::uint32_t, std::uint32_t, std::string> cases[] = {
        {1000, 1000, "q 535.5 0 0 535.5 29.75 153.25 cm /Im1 Do Q"},
        {800, 600, "q 535.49994 0 0 401.62497 29.75003 220.18752 cm /Im1 Do Q"},
        {595, 842, "q 535.5 0 0 757.8 29.75 42.100006 cm /Im1 Do Q"},
        {3000, 10, "q 535.5 0 0 1.785 29.75 420.1075 cm /Im1 Do Q"},
        // Small pictures grow the same way.
        {100, 100, "q 535.49994 0 0 535.49994 29.75003 153.25003 cm /Im1 Do Q"},
        // Never an exponent.
        {1, 20000000, "q 0.00003789 0 0 757.8 297.49997 42.100006 cm /Im1 Do Q"},
    };
    for (const auto& [w, h, text] : cases) EXPECT_EQ(picture_placement(w, h), text) << w << " x " << h;
}

// Only the part after the last dot counts, lower-cased, so "a.txt.bak" has no kind and
// "archive.tar.ODF" is ODT. There must be something before the dot: ".txt" has no kind, but
// "..txt" is plain text. Names ending in a dot, folder paths, and extensions with non-ASCII bytes
// have no kind.
TEST(CreateInputs, KindByLowerCasedExtension) {
    const std::pair<std::string, std::optional<InputKind>> cases[] = {
        {"/in/a.png", InputKind::Image},       {"/in/Scan.JPEG", InputKind::Image}, {"PHOTO.JPG", InputKind::Image},
        {"x.Gif", InputKind::Image},           {"x.bmp", InputKind::Image},         {"notes.TXT", InputKind::PlainText},
        {"letter.rtf", InputKind::Rtf},        {"mail.MSG", InputKind::Msg},        {"doc.odt", InputKind::Odt},
        {"archive.tar.ODF", InputKind::Odt},   {"..txt", InputKind::PlainText},     {"a.pdf", std::nullopt},
        {"a.docx", std::nullopt},              {"README", std::nullopt},            {".txt", std::nullopt},
        {"notes.", std::nullopt},              {"/in/..", std::nullopt},            {"/in/dir/", std::nullopt},
        {"a.t\xFFt", std::nullopt},            {"a.txt.bak", std::nullopt},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(input_kind(path), kind) << path;
    // A trailing dot gives an empty extension, which is not the same as having none.
    EXPECT_EQ(file_extension("notes."), std::optional<std::string>(""));
    // A dot in a folder name is not an extension of the file.
    EXPECT_EQ(file_extension("/a.b/c"), std::nullopt);
}

class CreatePdf : public OutputFolderTest {};

// The .docx input is passed over. The PNG takes objects 3 to 5 (image, content, page), and the
// text takes 6 and 7 plus its font at 8. Nothing is stored as object 9, and /Size 9 counts objects
// 0 to 8.
TEST_F(CreatePdf, NumbersPagesCatalogThenEachPagesObjects) {
    std::string samples;
    // The 4 × 2 RGB picture repeats the pixel 0, 128, 255. Its 8 pixels of 3 bytes each are what
    // the decoded image stream must hold once the row predictor is undone.
    for (int i = 0; i < 8; ++i) samples += std::string("\x00\x80\xFF", 3);
    const Paths inputs = {file("a.png", png_bytes(4, 2, 3, {0, 128, 255, 0})), file("b.txt", "b text\n"),
                          file("c.docx", "PK not really")};
    ASSERT_TRUE(create_pdf(inputs, out));

    EXPECT_TRUE(read_bytes(out).starts_with("%PDF-1.4\n"));
    EXPECT_EQ(object_text(out, 1), "<< /Type /Pages /Count 2 /Kids [5 0 R 7 0 R] >>");
    EXPECT_EQ(object_text(out, 2), "<< /Type /Catalog /Pages 1 0 R >>");
    // PNG rows are kept compressed as the file has them, with their row filters.
    EXPECT_TRUE(object_text(out, 3).starts_with(
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter "
        "/FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 4 >> /Length "))
        << object_text(out, 3);
    {
        const Document written = *Document::load(out);
        EXPECT_EQ(written.decode_stream(*written.get({3, 0})->as_stream()).value_or(""), samples);
    }
    // For 4 × 2 the width binds: 535.5 × 267.75, at y = (842 − 267.75) / 2 = 287.125. Length 45 is
    // the byte count of that operator line.
    EXPECT_EQ(object_text(out, 4), "<< /Length 45 >>\nstream\nq 535.5 0 0 267.75 29.75 287.125 cm /Im1 Do Q\nendstream");
    EXPECT_EQ(object_text(out, 5), "<< /Type /Page /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject "
                                   "<< /Im1 3 0 R >> >> /Parent 1 0 R >>");
    EXPECT_EQ(object_text(out, 6), "<< /Length 37 >>\nstream\nBT /F1 12 Tf 50 800 Td (b text) Tj ET\nendstream");
    EXPECT_EQ(object_text(out, 7), "<< /Type /Page /MediaBox [0 0 595 842] /Contents 6 0 R /Resources << /Font << "
                                   "/F1 8 0 R >> >> /Parent 1 0 R >>");
    EXPECT_EQ(object_text(out, 8), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(object_text(out, 9), "");
    EXPECT_NE(read_bytes(out).find("trailer\n<< /Size 9 /Root 2 0 R >>"), std::string::npos);

    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_sizes(out), (Strings{"595 x 842", "595 x 842"}));
    // The picture page has no text, hence the empty first entry.
    EXPECT_EQ(page_texts(out), (Strings{"", "b text"}));
}

// Each picture gets its own page, and the rendered centre pixel is compared channel by channel.
// JPEG cases allow more difference because the format is lossy, and the CMYK cases most of all
// because of the colour conversion.
TEST_F(CreatePdf, EveryPictureKindShowsItsColour) {
    struct Case {
        std::string name;
        std::string bytes;
        Rgb expected;
        int tolerance;
    };
    const Case cases[] = {
        {"rgb.png", png_bytes(30, 20, 3, {200, 40, 40, 0}), {200, 40, 40}, 2},
        // Transparent pixels show the white page; half-transparent ones are blended with it.
        {"clear.png", png_bytes(30, 20, 4, {40, 200, 40, 0}), {255, 255, 255}, 2},
        {"half.png", png_bytes(30, 20, 4, {0, 0, 0, 128}), {127, 127, 127}, 3},
        {"half_grey.png", png_bytes(30, 20, 2, {0, 128, 0, 0}), {127, 127, 127}, 3},
        {"clear.bmp", bmp_bytes(30, 20, 4, {0, 0, 0, 0}), {255, 255, 255}, 2},
        {"clear_palette.png", libpng_bytes(30, 20, 3, 8, {0, 0, 0, 0}, false, 0), {255, 255, 255}, 2},
        {"deep.png", libpng_bytes(30, 20, 2, 16, {0xC800, 0x2800, 0x2800, 0}), {200, 40, 40}, 2},
        {"grey.png", png_bytes(30, 20, 1, {90, 0, 0, 0}), {90, 90, 90}, 2},
        {"pic.bmp", bmp_bytes(30, 20, 3, {40, 40, 200, 0}), {40, 40, 200}, 2},
        {"pic.gif", gif_bytes(30, 20, {250, 200, 0}), {250, 200, 0}, 2},
        {"Scan.JPEG", jpeg_bytes(30, 20, JpegKind::Rgb, {200, 40, 40, 0}), {200, 40, 40}, 12},
        {"grey.jpg", jpeg_bytes(30, 20, JpegKind::Grey, {90, 0, 0, 0}), {90, 90, 90}, 6},
        // Red as C 0, M 1, Y 1, K 0; with the Adobe marker stored inverted.
        {"adobe.jpg", jpeg_bytes(30, 20, JpegKind::CmykAdobe, {255, 0, 0, 255}), {237, 28, 36}, 40},
        {"ycck.jpg", jpeg_bytes(30, 20, JpegKind::YcckAdobe, {255, 0, 0, 255}), {237, 28, 36}, 40},
        {"plain.jpg", jpeg_bytes(30, 20, JpegKind::CmykPlain, {0, 255, 255, 0}), {237, 28, 36}, 40},
    };
    Paths inputs;
    for (const Case& c : cases) inputs.push_back(file(c.name, c.bytes));
    ASSERT_TRUE(create_pdf(inputs, out));
    std::string why;
    ASSERT_TRUE(qpdf_check(out, &why)) << why;
    // One page per picture, in input order, so case i is rendered from page i + 1.
    ASSERT_EQ(poppler_page_count(out), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Rgb got = rendered_centre(out, static_cast<int>(i) + 1);
        const Rgb& want = cases[i].expected;
        const int t = cases[i].tolerance;
        EXPECT_TRUE(std::abs(got.r - want.r) <= t && std::abs(got.g - want.g) <= t && std::abs(got.b - want.b) <= t)
            << cases[i].name << ": " << got.r << " " << got.g << " " << got.b;
    }
}

// The stored picture is 40 × 20. Positions are fractions of the page width and height, measured
// from the top left.
TEST_F(CreatePdf, PhotosStandAsTheirExifOrientationSays) {
    // Stored landscape, red above blue; where red ends up on the page, and how big it shows.
    struct Case {
        int orientation;
        double red_x, red_y, blue_x, blue_y;
    };
    const Case cases[] = {
        {1, 0.5, 0.42, 0.5, 0.58},
        {3, 0.5, 0.58, 0.5, 0.42},
        {6, 0.7, 0.5, 0.3, 0.5},  // turned a quarter clockwise: the top goes right
        {8, 0.3, 0.5, 0.7, 0.5},
    };
    Paths inputs;
    for (const Case& c : cases) {
        inputs.push_back(file(fmt::format("o{}.jpg", c.orientation),
                              oriented_jpeg_bytes(40, 20, {255, 0, 0}, {0, 0, 255}, c.orientation)));
    }
    ASSERT_TRUE(create_pdf(inputs, out));
    std::string why;
    ASSERT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_sizes(out), Strings(std::size(cases), "595 x 842"));
    const auto near = [](Rgb got, Rgb want) {
        return std::abs(got.r - want.r) <= 40 && std::abs(got.g - want.g) <= 40 && std::abs(got.b - want.b) <= 40;
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const int page = static_cast<int>(k) + 1;
        EXPECT_TRUE(near(rendered_pixel(out, page, c.red_x, c.red_y), {255, 0, 0})) << c.orientation;
        EXPECT_TRUE(near(rendered_pixel(out, page, c.blue_x, c.blue_y), {0, 0, 255})) << c.orientation;
        // A turned picture is placed by its turned size: upright, it fills 90 % of the height.
        const bool turned = c.orientation >= 5;
        // Upright, the landscape picture spans y 287.125 to 554.875 of 842 points (0.34 to 0.66),
        // so 0.3 is white page. Turned, it spans 42.1 to 799.9 (0.05 to 0.95), so 0.06 falls on
        // the picture. For turned pictures the check expects that point not to be white.
        EXPECT_TRUE(near(rendered_pixel(out, page, 0.5, turned ? 0.06 : 0.3), {255, 255, 255}) != turned) << c.orientation;
    }
    // Orientation 1, and the unknown value 9, place the picture as if no orientation were given.
    EXPECT_EQ(picture_placement(40, 20, 1), picture_placement(40, 20));
    EXPECT_EQ(picture_placement(40, 20, 9), picture_placement(40, 20));
}

TEST_F(CreatePdf, TransparencyIsASoftMaskAfterThePage) {
    // The first PNG is fully transparent and needs a mask; the second is fully opaque.
    ASSERT_TRUE(create_pdf(Paths{file("sign.png", png_bytes(4, 2, 4, {0, 0, 0, 0})), file("opaque.png", png_bytes(4, 2, 4, {0, 0, 0, 255}))}, out));
    // The masked picture takes image 3, content 4, page 5 and then its mask 6. The opaque one
    // follows as 7, 8 and 9, so the kids are 5 and 9.
    EXPECT_EQ(object_text(out, 1), "<< /Type /Pages /Count 2 /Kids [5 0 R 9 0 R] >>");
    // Once alpha is split off, the colour samples are stored freshly deflated, with no predictor
    // parameters.
    EXPECT_TRUE(object_text(out, 3).find("/Filter /FlateDecode /Length ") != std::string::npos &&
                object_text(out, 3).find(" /SMask 6 0 R >>") != std::string::npos)
        << object_text(out, 3);
    EXPECT_TRUE(object_text(out, 6).starts_with("<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 "
                                                "/ColorSpace /DeviceGray /Filter /FlateDecode /Length "))
        << object_text(out, 6);
    // Opaque all over: no mask.
    EXPECT_EQ(object_text(out, 7).find("SMask"), std::string::npos);
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
}

// Each JPEG takes three objects (image, content, page), so the images are 3, 6 and 9. Their
// streams must equal the file bytes exactly.
TEST_F(CreatePdf, JpegIsEmbeddedByteForByte) {
    const std::string rgb = jpeg_bytes(17, 9, JpegKind::Rgb, {1, 2, 3, 0});
    const std::string grey = jpeg_bytes(17, 9, JpegKind::Grey, {1, 2, 3, 0});
    const std::string cmyk = jpeg_bytes(17, 9, JpegKind::CmykAdobe, {1, 2, 3, 4});
    ASSERT_TRUE(create_pdf(Paths{file("Scan.JPEG", rgb), file("g.jpg", grey), file("c.jpeg", cmyk)}, out));
    const std::string head = "<< /Type /XObject /Subtype /Image /Width 17 /Height 9 /BitsPerComponent 8 ";
    EXPECT_EQ(object_text(out, 3),
              fmt::format("{}/ColorSpace /DeviceRGB /Filter /DCTDecode /Length {} >>\nstream\n{}\nendstream", head,
                          rgb.size(), rgb));
    EXPECT_EQ(object_text(out, 6),
              fmt::format("{}/ColorSpace /DeviceGray /Filter /DCTDecode /Length {} >>\nstream\n{}\nendstream", head,
                          grey.size(), grey));
    // The inverted CMYK JPEG is undone by a Decode array that flips all four components.
    EXPECT_EQ(object_text(out, 9),
              fmt::format("{}/ColorSpace /DeviceCMYK /Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0] /Length {} "
                          ">>\nstream\n{}\nendstream",
                          head, cmyk.size(), cmyk));
}

TEST_F(CreatePdf, TextLikeInputs) {
    write_zip(dir / "doc.odt",
              {{"mimetype", "application/vnd.oasis.opendocument.text"},
               {"content.xml", "<?xml version=\"1.0\"?><office:text><text:p>Hello ODT</text:p><text:p>a &amp; "
                               "b</text:p></office:text>"}},
              "deflate");
    // The junk .msg and the missing .msg still each make a placeholder page. Pages follow the
    // inputs: RTF, two placeholders, ODT, and the text with its byte-order mark.
    const Paths inputs = {file("letter.rtf", "{\\rtf1\\ansi Hello \\b World\\b0}"), file("mail.msg", "\xFF\xFE junk"),
                          dir / "missing.msg", dir / "doc.odt", file("bom.txt", "\xEF\xBB\xBFWith mark\n")};
    ASSERT_TRUE(create_pdf(inputs, out));
    Document document = *Document::load(out);
    const Strings contents = page_contents(document, document.page_map());
    ASSERT_EQ(contents.size(), 5u);
    EXPECT_EQ(contents[0], page_of({"Hello World"}));
    // The ODT entity &amp; comes out as "&".
    EXPECT_EQ(contents[3], page_of({"Hello ODT", "a & b"}));
    EXPECT_EQ(contents[4], page_of({"With mark"}));
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    // The placeholder names the file whether it can be read or not; a long folder may wrap it.
    Strings texts = page_texts(out);
    // page_texts separates wrapped lines with newlines; turning them into blanks lets a wrapped
    // placeholder compare whole.
    for (std::string& text : texts) std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_EQ(texts[1], msg_placeholder(dir / "mail.msg"));
    EXPECT_EQ(texts[2], msg_placeholder(dir / "missing.msg"));
    EXPECT_EQ(msg_placeholder(dir / "missing.msg"),
              "MSG parsing pending (library issue). File: " + (dir / "missing.msg").string());
}

TEST_F(CreatePdf, UnreadableOptionalInputsAndOtherFilesArePassedOver) {
    write_zip(dir / "empty.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"}}, "store");
    write_zip(dir / "latin1.odf", {{"content.xml", "<p>caf\xE9</p>"}}, "store");
    // ODT and RTF inputs that cannot be read are passed over, not fatal. This covers a non-zip
    // .odt, a zip without content.xml, content that is not UTF-8, and missing files. Unknown kinds
    // are passed over too. The one readable RTF and ok.txt make the only two pages.
    const Paths inputs = {file("text.odt", "just text\n"), dir / "empty.odt", dir / "latin1.odf", dir / "gone.odt",
                          file("latin1.rtf", "{\\rtf1 caf\xE9}"), dir / "gone.rtf", file("a.pdf", "%PDF-1.4"),
                          file("b.docx", "PK"), file("README", "x"), file("notes.", "x"), file("ok.txt", "kept")};
    std::vector<PassedOver> passed_over;
    ASSERT_TRUE(create_pdf(inputs, out, &passed_over));
    // Bytes of an RTF file are in its code page, Windows-1252 unless it names another.
    EXPECT_EQ(page_texts(out), (Strings{"caf\xC3\xA9", "kept"}));
    Strings names;
    for (const PassedOver& file : passed_over) names.push_back(file.path.filename().string());
    // Passed-over files are reported in input order. Index 5 is a.pdf.
    EXPECT_EQ(names, (Strings{"text.odt", "empty.odt", "latin1.odf", "gone.odt", "gone.rtf", "a.pdf", "b.docx",
                              "README", "notes."}));
    EXPECT_EQ(passed_over[5].reason, "not a picture or text file");

    // A run that would make no page writes nothing and says which files it passed over.
    write_bytes(dir / "empty.txt", "");
    write_bytes(out, "old");
    const OperationResult nothing = create_pdf(Paths{dir / "a.pdf", dir / "b.docx", dir / "empty.txt"}, out);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), fmt::format("No page for {}: every input was passed over: {} (not a picture or text "
                                           "file), {} (not a picture or text file), {} (no text)",
                                           out.string(), (dir / "a.pdf").string(), (dir / "b.docx").string(),
                                           (dir / "empty.txt").string()));
    // When no page is made, the old output file is left as it was.
    EXPECT_EQ(read_bytes(out), "old");
    // An empty input list also fails.
    EXPECT_FALSE(create_pdf(Paths{}, out));
}

TEST_F(CreatePdf, PagesFollowTheListAndAllHangFromTheRoot) {
    std::string three_pages;
    // 150 rows fill pages of 54, 54 and 42.
    for (int i = 1; i <= 150; ++i) three_pages += "row " + std::to_string(i) + "\n";
    const Paths inputs = {file("one.png", png_bytes(5, 5, 3, {1, 1, 1, 0})), file("long.txt", three_pages),
                          file("two.bmp", bmp_bytes(5, 5, 3, {2, 2, 2, 0}))};
    ASSERT_TRUE(create_pdf(inputs, out));
    const Document document = *Document::load(out);
    const std::vector<ObjectId> pages = document.page_map();
    ASSERT_EQ(pages.size(), 5u);
    for (ObjectId page : pages) {
        EXPECT_EQ(document.get(page)->as_dictionary()->get("Parent")->as_reference(), (ObjectId{1, 0}));
    }
    // The PNG takes 3 to 5 and the text's three pages take 6 to 11, with one font at 12. The BMP
    // then takes 13 to 15, so the kids are 5, 7, 9, 11 and 15.
    EXPECT_EQ(object_text(out, 1), "<< /Type /Pages /Count 5 /Kids [5 0 R 7 0 R 9 0 R 11 0 R 15 0 R] >>");
    const Strings texts = page_texts(out);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_TRUE(texts[1].starts_with("row 1\n") && texts[1].ends_with("row 54")) << texts[1];
    // The third text page starts at row 54 × 2 + 1 = 109.
    EXPECT_TRUE(texts[3].starts_with("row 109\n") && texts[3].ends_with("row 150")) << texts[3];
    EXPECT_EQ(texts[4], "");
}

TEST_F(CreatePdf, AFailureStopsTheRunAndWritesNothing) {
    const std::string png = png_bytes(4, 4, 3, {1, 2, 3, 0});
    const std::string jpeg = jpeg_bytes(4, 4, JpegKind::Rgb, {1, 2, 3, 0});
    file("good.png", png);
    // JPEG bytes under a .png name: the content must match the kind the name gives.
    file("jpeg.png", jpeg);
    file("cut.png", png.substr(0, 30));
    // UTF-16 with its byte-order mark is refused, and so is Windows-1252 text. Unlike RTF, a .txt
    // file must be UTF-8.
    file("utf16.txt", std::string("\xFF\xFEH\0i\0", 6));
    file("cp1252.txt", "Gr\xFC\xDF" "e");
    const std::string folder = dir.path().string();
    struct Case {
        Paths inputs;
        std::string message;
    };
    // Unlike passed-over ODT and RTF files, a picture or .txt that fails ends the whole run. That
    // includes one that comes after a good input.
    const Case cases[] = {
        {{dir / "jpeg.png"}, folder + "/jpeg.png is not a PNG picture"},
        {{dir / "good.png", dir / "cut.png"},
         "Cannot decode picture " + folder + "/cut.png: the file is shorter than its chunks say"},
        {{dir / "gone.jpg"}, "Cannot read picture " + folder + "/gone.jpg: No such file or directory (os error 2)"},
        {{dir / "good.png", dir / "utf16.txt"}, folder + "/utf16.txt is not valid UTF-8 text"},
        {{dir / "cp1252.txt"}, folder + "/cp1252.txt is not valid UTF-8 text"},
        {{dir / "gone.txt"}, "Cannot read " + folder + "/gone.txt: No such file or directory (os error 2)"},
    };
    write_bytes(out, "old");
    for (const Case& c : cases) {
        const OperationResult result = create_pdf(c.inputs, out);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error(), c.message);
        EXPECT_EQ(read_bytes(out), "old");
    }
    // A failed run leaves no file of its own in the folder; out.pdf is only the "old" file written
    // above.
    EXPECT_EQ(folder_entries(dir.path()),
              (Strings{"cp1252.txt", "cut.png", "good.png", "jpeg.png", "out.pdf", "utf16.txt"}));

    // A folder that does not exist makes the write itself fail, with the OS message.
    const OperationResult unsaved = create_pdf(Paths{dir / "good.png"}, dir / "no" / "such" / "out.pdf");
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error(), "Cannot write " + (dir / "no" / "such" / "out.pdf").string() +
                                   ": No such file or directory (os error 2)");
}

TEST_F(CreatePdf, ATextFileLargerThanTheLimitIsRefusedUnread) {
    // Sparse: the size is there without the bytes.
    for (const char* name : {"big.txt", "big.rtf"}) {
        // resize_file extends the empty file to 129 MiB, over the 128 MiB limit. The size is
        // checked before any byte is read.
        write_bytes(dir / name, "");
        std::filesystem::resize_file(dir / name, 129ULL * 1024 * 1024);
        const OperationResult result = create_pdf(Paths{dir / name}, out);
        ASSERT_FALSE(result) << name;
        const std::string why = (dir / name).string() + " is larger than 128 MiB, the most a text file may have";
        EXPECT_NE(result.error().find(why), std::string::npos) << result.error();
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// An output that is one of the inputs, by its own path, a link or another spelling of its
// folder, is refused before anything is read or written.
TEST_F(CreatePdf, OutputThatIsAnInputIsRefusedAndNothingTouched) {
    const auto text = file("notes.txt", "first\nsecond\n");
    const auto picture = file("photo.png", png_bytes(4, 2, 3, {0, 128, 255, 0}));
    const auto skipped = file("letter.docx", "PK not really");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(picture, dir / "link.pdf");
    struct Case {
        std::filesystem::path output;
        std::filesystem::path named;
    };
    // The output can clash with an input by the same path, through a link, or through a path with
    // "..". This holds even for an input that would be passed over. The message names the input as
    // it was given.
    for (const Case& c : {Case{text, text}, Case{dir / "link.pdf", picture},
                          Case{dir / "sub" / ".." / "photo.png", picture}, Case{skipped, skipped}}) {
        const OperationResult result = create_pdf(Paths{text, picture, skipped}, c.output);
        ASSERT_FALSE(result) << c.output;
        EXPECT_EQ(result.error(), "The output file is one of the inputs: " + c.named.string());
    }
    EXPECT_EQ(read_bytes(text), "first\nsecond\n");
    EXPECT_EQ(read_bytes(picture), png_bytes(4, 2, 3, {0, 128, 255, 0}));
    EXPECT_EQ(read_bytes(skipped), "PK not really");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pdf"));
    // Nothing new appears in the folder, and the link is still a link.
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"letter.docx", "link.pdf", "notes.txt", "photo.png", "sub"}));
}

}  // namespace
}  // namespace trovik::pdf
