// Writes the fuzz corpus from the fixtures the other tests use: real producers' PDFs, pictures
// of every encoder, ZIP archives, settings and RTF texts. Runs only when TROVIK_CORPUS_EXPORT
// names the folder to fill (fuzz/corpus holds its last output); the replay test reads it back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/picture_fixtures.hpp"
#include "formats/zip_fixtures.hpp"
#include "pdf/model/content.hpp"
#include "pdf/model/document.hpp"
#include "realworld/real_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

// Files over this size slow every execution down more than they add.
constexpr std::size_t largest_input = 96 * 1024;

// Writes each input to root/target/name, with one folder per fuzz target. An input over
// largest_input is dropped without a word, so a caller cannot tell whether a file was written.
class Corpus {
public:
    explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}
    void add(const std::string& target, const std::string& name, const std::string& bytes) const {
        // The size check comes first, so no folder is created for a target whose only inputs are
        // too large.
        if (bytes.size() > largest_input) return;
        std::filesystem::create_directories(root_ / target);
        write_bytes(root_ / target / name, bytes);
    }

private:
    std::filesystem::path root_;
};

// The page contents and ToUnicode maps of a PDF, for the targets that take them alone.
void add_parts(const Corpus& corpus, const std::string& name, const std::filesystem::path& pdf) {
    // A PDF that fails to load gives no parts, but the whole-file inputs add_pdf has already
    // written stay.
    auto document = pdf::Document::load(pdf);
    if (!document) return;
    int n = 0;
    for (auto page : document->page_map()) {
        // n is raised before use, so the pages are named name-page1 to name-page3; the loop stops
        // after the third page.
        corpus.add("content_decoding", name + "-page" + std::to_string(++n), document->page_content(page));
        if (n == 3) break;
    }
    n = 0;
    // Every object is searched for a ToUnicode entry in its dictionary or stream dictionary. The
    // entry is skipped when it is missing, when it does not resolve to a stream, or when the
    // stream fails to decode.
    for (const auto& [id, object] : document->objects()) {
        const auto* dict = object.dictionary_or_stream_dict();
        const auto* map = dict != nullptr ? dict->get("ToUnicode") : nullptr;
        const auto* stream = map != nullptr ? document->resolve(*map) : nullptr;
        if (stream == nullptr || !stream->is_stream()) continue;
        auto text = document->decode_stream(*stream->as_stream());
        if (!text) continue;
        // The font_text input is the decoded map, a zero byte, then fixed code bytes; at most two
        // maps are taken from each PDF.
        corpus.add("font_text", name + "-cmap" + std::to_string(++n),
                   *text + std::string(1, '\0') + std::string("\x00\x01\x00\x02" "AB\x03", 7));
        if (n == 2) break;
    }
}

TEST(FuzzCorpus, Export) {
    const char* where = std::getenv("TROVIK_CORPUS_EXPORT");
    // An unset or empty variable skips the test, so ordinary test runs write nothing.
    if (where == nullptr || *where == '\0') GTEST_SKIP() << "set TROVIK_CORPUS_EXPORT to a folder to write it";
    const Corpus corpus{std::filesystem::path(where)};
    TempDir dir;

    // Each PDF goes whole to two targets and in parts, through add_parts, to two more.
    auto add_pdf = [&](const std::string& name, const std::filesystem::path& path) {
        auto bytes = read_bytes(path);
        corpus.add("pdf_round_trip", name + ".pdf", bytes);
        corpus.add("page_text", name + ".pdf", bytes);
        add_parts(corpus, name, path);
    };
    for (const auto& name : real_fixture_names()) {
        // A name whose fixture cannot be had is skipped.
        if (auto fixture = real_fixture(name)) add_pdf(name, fixture->path);
    }
    // One 595 by 842 page with plain, bold and italic text, a decimal comma and an accent, and
    // Cyrillic and Hebrew script.
    make_cairo_pdf(dir / "styles.pdf",
                   {{595, 842,
                     {{72, 72, "Plain 12,5 café", 12}, {72, 100, "Bold", 14, true},
                      {200, 100, "Italic", 10, false, true}, {72, 130, "Привет שלום", 11}}}});
    add_pdf("cairo-styles", dir / "styles.pdf");
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // The lambda is called at once: it writes the hand-made PDF, with text operators and an inline
    // image in its content, and returns the path for add_pdf.
    add_pdf("hand-inline-image", [&] {
        write_bytes(dir / "inline.pdf",
                    hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                              "/Resources << /Font << /F1 5 0 R >> >> >>",
                              stream_body("BT /F1 12 Tf 10 10 Td (Hi) Tj [(a) -20 (b)] TJ ET "
                                          "BI /W 1 /H 1 /BPC 8 /CS /G ID \x7f EI")},
                             "/Root 1 0 R"));
        return dir / "inline.pdf";
    }());

    // Operators alone: escaped and hex strings, TJ arrays, the quote operators, a BX/EX section
    // around an unknown operator, and an inline dictionary.
    corpus.add("content_decoding", "operators",
               "q 1 0 0 1 0 0 cm BT /F1 12 Tf (a\\(b\\)) Tj <414243> Tj [(x) 1.5 (y)] TJ "
               "0 -14 TD T* (z) ' 1 2 (w) \" ET BX /Unknown op EX << /K [1 2] >> Q");
    // A hand-written CMap with single codes, a range and an array-form range, followed by code
    // bytes after a zero byte, in the same layout add_parts gives.
    corpus.add("font_text", "bfrange",
               std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "2 beginbfchar <0001> <0048> <0002> <D83DDE00> endbfchar\n"
                           "2 beginbfrange <0010> <0020> <0061> <0030> <0031> [<0041> <0042>] endbfrange\n"
                           "endcmap\n") +
                   std::string("\0\x00\x01\x00\x02\x00\x11\x00\x30", 11));

    // Settings inputs: an object with the known keys, a top-level array, and unknown keys mixed
    // with known ones and escapes.
    corpus.add("settings_file", "object", "{\n  \"language\": \"English\",\n  \"theme\": \"Dark\",\n"
                                          "  \"default_output_dir\": \"/home/user/Docs\"\n}");
    corpus.add("settings_file", "array", "[\"French\", {\"Light\": null}, null]");
    corpus.add("settings_file", "extra-keys",
               "{\"x\": [1, {\"y\": 2}], \"theme\": \"System\", \"language\": \"Arabic\", "
               "\"default_output_dir\": \"C:\\\\Data\\u00e9\"}");

    corpus.add("rtf_text", "simple", "{\\rtf1\\ansi Hello \\b World\\b0}");
    corpus.add("rtf_text", "tables",
               "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red255\\green0\\blue0;}\n"
               "\\pard Caf\\'e9 \\u233? {\\i nested {\\b deeper}}\\par\n"
               + std::string(300, 'w') + "\n}");

    const std::string xml = "<?xml version=\"1.0\"?><office:document-content><office:body><text:p>"
                            "First paragraph</text:p><text:p>Zweite Zeile äöü</text:p>"
                            "</office:body></office:document-content>";
    // One archive is stored with its mimetype member first; the other is deflated, has no mimetype
    // and has an extra member. Both hold the same content.xml.
    write_zip(dir / "stored.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", xml}},
              "store");
    write_zip(dir / "deflated.odt", {{"content.xml", xml}, {"styles.xml", "<a/>"}}, "deflate");
    corpus.add("odt_text", "stored.odt", read_bytes(dir / "stored.odt"));
    corpus.add("odt_text", "deflated.odt", read_bytes(dir / "deflated.odt"));

    // The first byte picks the extension: 0 jpg, 1 png, 2 gif, 3 bmp.
    auto picture = [&](const std::string& name, char kind, const std::string& bytes) {
        // The file names only label the corpus files; the reader learns the kind from the first
        // byte alone.
        corpus.add("picture_page", name, std::string(1, kind) + bytes);
    };
    picture("rgb.jpg", 0, jpeg_bytes(9, 7, JpegKind::Rgb, {200, 30, 40, 0}));
    picture("grey.jpg", 0, jpeg_bytes(5, 5, JpegKind::Grey, {90, 0, 0, 0}));
    picture("cmyk-adobe.jpg", 0, jpeg_bytes(4, 6, JpegKind::CmykAdobe, {10, 20, 30, 40}));
    picture("grey-alpha.png", 1, png_bytes(6, 4, 2, {10, 200, 0, 0}));
    picture("rgba.png", 1, png_bytes(3, 5, 4, {1, 2, 3, 128}));
    picture("palette.gif", 2, gif_bytes(7, 3, {0, 128, 255}));
    picture("rgb.bmp", 3, bmp_bytes(5, 3, 3, {9, 8, 7, 0}));
    picture("rgba.bmp", 3, bmp_bytes(2, 2, 4, {9, 8, 7, 6}));
}

}  // namespace
}  // namespace trovik::test
