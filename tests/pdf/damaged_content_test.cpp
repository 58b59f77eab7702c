// Pages whose content is damaged or is no content at all: Word and Excel keep every word that
// can be read, as the text conversion and other readers do.

#include <gtest/gtest.h>

#include <zlib.h>

#include <fmt/format.h>

#include <cstring>
#include <optional>
#include <sstream>

#include "pdf/convert_readers.hpp"
#include "pdf/converter.hpp"
#include "pdf/extractor.hpp"
#include "pdf/model/document.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::stream_body;

// Sixty lines of five words ("{stem}000" ...), one Tj each, as office suites write body text.
std::string lines_of(const std::string& stem) {
    // Word numbers run 000 to 299: line × 5 + k. Each line is its own text object, 12 points below
    // the one before, from y 800 down to 92.
    std::string content;
    for (int line = 0; line < 60; ++line) {
        std::string words;
        for (int k = 0; k < 5; ++k) words += fmt::format("{}{}{:03}", words.empty() ? "" : " ", stem, line * 5 + k);
        content += fmt::format("BT /F1 12 Tf 72 {} Td ({}) Tj ET\n", 800 - 12 * line, words);
    }
    return content;
}

// Words are split on any white space.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The words of the lines that a content prefix holds whole.
std::vector<std::string> whole_line_words(const std::string& prefix) {
    // Each word list is the text between a "(" and the next ") Tj". A line cut before its ") Tj"
    // gives no words, so a partial last line of a decoded prefix is dropped.
    std::vector<std::string> words;
    for (std::size_t at = 0;;) {
        std::size_t open = prefix.find('(', at);
        std::size_t close = open == std::string::npos ? open : prefix.find(") Tj", open);
        if (close == std::string::npos) break;
        for (auto& word : words_of(prefix.substr(open + 1, close - open - 1))) words.push_back(word);
        at = close;
    }
    return words;
}

// What zlib's streaming inflate delivers, fed one byte at a time, and its message at the end.
std::pair<std::string, std::string> inflate_bytewise(const std::string& data) {
    // Feeding one byte at a time shows exactly what comes out before zlib stops.
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out;
    std::string message;
    unsigned char chunk[4096];
    for (std::size_t at = 0; at < data.size(); ++at) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = 1;
        int result = Z_OK;
        // The inner loop drains output while inflate fills whole 4096-byte chunks, and leaves the
        // loop as soon as a chunk is left unfilled.
        while (z.avail_in > 0 || result == Z_OK) {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            result = inflate(&z, Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(chunk), sizeof chunk - z.avail_out);
            if (result != Z_OK || z.avail_out != 0) break;
        }
        // Z_BUF_ERROR means no progress on this byte, so the feed goes on. Any other code but Z_OK
        // ends the feed, keeping zlib's message if it has one. A merely truncated stream runs out
        // of bytes with an empty message.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            if (z.msg != nullptr) message = z.msg;
            break;
        }
    }
    inflateEnd(&z);
    return {out, message};
}

// The compressed content with one byte changed where zlib then stops with "invalid distance too
// far back", the break seen in real files, after some good output.
std::string broken_by_distance(const std::string& compressed) {
    // The search starts a third of the way in, so that some good output comes first. It stops four
    // bytes from the end, before zlib's Adler-32 trailer. Each byte is tried with three XOR masks.
    for (std::size_t pos = compressed.size() / 3; pos + 4 < compressed.size(); ++pos) {
        for (unsigned char flip : {0xFF, 0x55, 0x0F}) {
            std::string damaged = compressed;
            damaged[pos] = static_cast<char>(damaged[pos] ^ flip);
            auto [out, message] = inflate_bytewise(damaged);
            if (message == "invalid distance too far back" && out.size() > 200) return damaged;
        }
    }
    // If no byte gives that break, the test is marked failed and the untouched data is returned.
    ADD_FAILURE() << "no byte breaks the stream that way";
    return compressed;
}

// Three pages of words; the second page's content is `second` with the filter `second_dict`.
std::string three_pages(const std::string& second, const std::string& second_dict) {
    // The hand-built objects are numbered in order, so the second page's content is object 7. The
    // font and MediaBox are inherited from the page tree, object 2.
    return test::hand_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 /Resources << /Font << /F1 3 0 R >> >> "
        "/MediaBox [0 0 595 842] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        stream_body(test::deflate(lines_of("one")), "/Filter /FlateDecode"),
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        stream_body(second, second_dict),
        "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>",
        stream_body(test::deflate(lines_of("three")), "/Filter /FlateDecode"),
    });
}

// The runs of a paragraph are joined, and each paragraph ends with a newline.
std::string docx_text(const std::filesystem::path& docx) {
    std::string text;
    const auto paragraphs = test::docx_paragraphs(docx);
    for (const auto& paragraph : paragraphs) {
        for (const auto& run : paragraph) text += run["text"].get<std::string>();
        text += '\n';
    }
    return text;
}

// Only cells of type "s" are taken; these hold the text.
std::string xlsx_text(const std::filesystem::path& xlsx) {
    std::string text;
    const auto book = test::xlsx_cells(xlsx);
    for (const auto& cell : book["cells"]) {
        if (cell["type"] == "s") text += cell["value"].get<std::string>() + '\n';
    }
    return text;
}

// Word and Excel of `pdf` hold exactly `expected`, in order.
void expect_both_outputs(const test::TempDir& dir, const std::string& pdf, const std::vector<std::string>& expected,
                         const std::string& label) {
    // in.pdf is rewritten on each call, so one folder serves several cases.
    test::write_bytes(dir / "in.pdf", pdf);
    auto word = convert_to_word(dir / "in.pdf", dir / "out.docx");
    ASSERT_TRUE(word) << label << ": " << word.error();
    EXPECT_EQ(words_of(docx_text(dir / "out.docx")), expected) << label;
    auto excel = convert_to_excel(dir / "in.pdf", dir / "out.xlsx");
    ASSERT_TRUE(excel) << label << ": " << excel.error();
    EXPECT_EQ(words_of(xlsx_text(dir / "out.xlsx")), expected) << label;
}

TEST(DamagedContent, AStreamThatBreaksPartwayGivesTheWordsBeforeTheBreak) {
    test::TempDir dir;
    const std::string page_two = lines_of("two");
    const std::string compressed = test::deflate(page_two);

    struct Case {
        std::string label;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"invalid distance", broken_by_distance(compressed)},
        {"cut in the middle", compressed.substr(0, compressed.size() / 2)},
    };
    for (const auto& c : cases) {
        const std::string before_break = inflate_bytewise(c.data).first;
        // The damage must lose part of the page, or the case would prove nothing.
        ASSERT_LT(before_break.size(), page_two.size()) << c.label;
        const auto recovered = whole_line_words(before_break);
        // At least 20 words means at least four whole lines came out before the break.
        ASSERT_GE(recovered.size(), 20u) << c.label;
        std::vector<std::string> expected = whole_line_words(lines_of("one"));
        expected.insert(expected.end(), recovered.begin(), recovered.end());
        for (auto& word : whole_line_words(lines_of("three"))) expected.push_back(word);
        // Expected: all of page one, the recovered words of page two, then all of page three.
        ASSERT_NO_FATAL_FAILURE(expect_both_outputs(dir, three_pages(c.data, "/Filter /FlateDecode"), expected, c.label));
        std::cout << c.label << ": " << recovered.size() << " of 300 words of the damaged page recovered\n";
    }
}

// A page whose contents are the XMP metadata stream shows no words. The pages around it are kept
// whole.
TEST(DamagedContent, ContentsThatNameTheXmlMetadataShowNothing) {
    test::TempDir dir;
    // The packet as office suites and Ghostscript write it.
    const std::string xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.4-c005 78.147326, 2012/08/23-13:03:03\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "   <dc:format>application/pdf</dc:format>\n"
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Annual report 2012</rdf:li></rdf:Alt></dc:title>\n"
        "   <pdf:Producer>Writer</pdf:Producer>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    std::vector<std::string> expected = whole_line_words(lines_of("one"));
    for (auto& word : whole_line_words(lines_of("three"))) expected.push_back(word);
    ASSERT_NO_FATAL_FAILURE(
        expect_both_outputs(dir, three_pages(xmp, "/Type /Metadata /Subtype /XML"), expected, "metadata"));
    // Compressed, as some producers keep it, the same.
    ASSERT_NO_FATAL_FAILURE(expect_both_outputs(
        dir, three_pages(test::deflate(xmp), "/Type /Metadata /Subtype /XML /Filter /FlateDecode"), expected,
        "compressed metadata"));
}

// Data that fails from its first byte gives no words at all. Both conversions then fail with this
// message and write no output file.
TEST(DamagedContent, APageWhoseContentCannotBeDecodedAtAllFailsTheDocument) {
    test::TempDir dir;
    // Not Flate data from its first byte: the stored bytes stand in, and they are no content.
    test::write_bytes(dir / "in.pdf", three_pages("not deflate data at all", "/Filter /FlateDecode"));
    for (auto convert : {convert_to_word, convert_to_excel}) {
        auto result = convert(dir / "in.pdf", dir / "out");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Failed to decode content: Could not decode content");
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST(DamagedContent, TheModelGivesWhatDecodedAndSaysWhatDidNot) {
    test::TempDir dir;
    const std::string page_two = lines_of("two");
    const std::string compressed = test::deflate(page_two);
    const std::string cut = compressed.substr(0, compressed.size() / 2);
    test::write_bytes(dir / "in.pdf", three_pages(cut, "/Filter /FlateDecode"));
    auto document = Document::load(dir / "in.pdf");
    ASSERT_TRUE(document) << document.error();
    const auto pages = document->page_map();
    const Stream* stream = document->get({7, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    // A budget of 1 GiB is far above what decodes, so the whole decoded prefix comes back.
    auto data = document->content_stream_data(*stream, std::size_t{1} << 30);
    EXPECT_TRUE(data.decoded);
    EXPECT_EQ(data.bytes, inflate_bytewise(cut).first);
    // What decodes is an exact prefix of the page's original content.
    EXPECT_EQ(page_two.substr(0, data.bytes.size()), data.bytes);

    auto content = document->page_content(pages[1], std::size_t{1} << 30);
    EXPECT_FALSE(content.undecoded);
    EXPECT_EQ(content.bytes, data.bytes);
    // A budget smaller than what decodes is reported, not filled.
    auto tight = document->page_content(pages[1], 100);
    EXPECT_TRUE(tight.over_budget);
    EXPECT_TRUE(tight.bytes.empty());
}

}  // namespace
}  // namespace trovik::pdf
