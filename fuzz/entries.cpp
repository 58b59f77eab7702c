/*
 * Implements the fuzz entries declared in fuzz/entries.hpp: each passes one input to a reader or
 * writer of the program and checks the result, returning a fault text only when a check fails.
 * Readers that take a path get the input through one scratch folder per process, made on first use
 * and removed when the process ends normally. Each entry reuses its own fixed file name there, so
 * every call overwrites that entry's previous input. The entries that lay text out into a PDF
 * share text_pages, where a failed layout counts as a clean refusal and only a failed
 * serialization counts as a fault.
 */
#include "fuzz/entries.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "app/config.hpp"
#include "formats/odf_text.hpp"
#include "formats/rtf_text.hpp"
#include "formats/zip_reader.hpp"
#include "pdf/creator.hpp"
#include "pdf/extractor.hpp"
#include "pdf/font_text.hpp"
#include "pdf/model/content.hpp"
#include "pdf/model/document.hpp"
#include "text/text.hpp"

namespace trovik::fuzz {

namespace {


// One folder per process, in memory where the system offers it, for the inputs that the code
// under test reads by path.
class Scratch {
public:
    Scratch() {
        std::error_code ignored;
        // A failure of is_directory is ignored and counts as "not a folder", so the system temp
        // folder is used instead.
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "trovik-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so `pattern` then holds the name of the created
        // folder; without a folder no entry that reads by path can run, hence the abort.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ignored;
        // Runs at static destruction, where an error can only be ignored; after an abort it does
        // not run at all.
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes the input under `name` and returns its path.
    std::filesystem::path put(const std::string& name, std::string_view bytes) const {
        auto path = folder_ / name;
        // O_TRUNC matters because every entry reuses its file name: the previous input must not
        // leave bytes behind.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) std::abort();
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        // write may take fewer bytes than asked, so the loop advances by what was written; an
        // empty input skips the loop and leaves an empty file.
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n <= 0) std::abort();
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
        return path;
    }

private:
    std::filesystem::path folder_;
};

const Scratch& scratch() {
    // A function-local static, built on the first call and shared by every entry for the rest of
    // the process.
    static const Scratch folder;
    return folder;
}

// Lays text out into a new document and serializes it, as Create does before its save.
std::string text_pages(std::string_view text) {
    auto document = pdf::Document::create("1.4");
    auto pages = pdf::add_text_pages(document, text);
    // The layout's own refusal of the text is a clean error, not a fault.
    if (!pages) return {};
    auto bytes = document.serialize();
    if (!bytes) return "the text pages could not be serialized: " + bytes.error();
    return {};
}

}  // namespace

std::string pdf_round_trip(std::string_view input) {
    // A load failure here means the input was refused, which is sound.
    auto document = pdf::Document::load(scratch().put("in.pdf", input));
    if (!document) return {};
    (void)document->page_map();
    auto bytes = document->serialize();
    // A refused save is not checked; only a save that succeeds but cannot be read back counts as a
    // fault.
    if (!bytes) return {};
    auto again = pdf::Document::load(scratch().put("again.pdf", *bytes));
    if (!again) return "the saved document does not load: " + again.error();
    return {};
}

std::string content_decoding(std::string_view input) {
    auto operations = pdf::decode_content(input);
    // The only check: decoding may succeed or fail on any input, but empty bytes must never yield
    // operations.
    if (operations && input.empty() && !operations->empty()) return "empty content gave operations";
    return {};
}

std::string page_text(std::string_view input) {
    // A file that cannot be read gives no items and no fault; each item found must pass both
    // checks.
    auto items = pdf::extract_text_items(scratch().put("page.pdf", input));
    if (!items) return {};
    for (const auto& item : *items) {
        if (!text::is_valid_utf8(item.text)) return "an item's text is not UTF-8";
        if (!text::has_visible_text(item.text)) return "an item holds no visible text";
    }
    return {};
}

std::string font_text(std::string_view input) {
    // Splits at the first NUL: "ab\0\x01\x02" gives cmap "ab" and shown "\x01\x02"; with no NUL,
    // substr(0, npos) keeps the whole input as the cmap and shown stays empty.
    auto nul = input.find('\0');
    std::string_view cmap = input.substr(0, nul);
    std::string_view shown = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    auto map = pdf::ToUnicodeMap::parse(cmap);
    // Splits the shown bytes into codes of one byte and then of two, and checks only the codes the
    // map gives text for.
    for (std::uint8_t length = 1; length <= 2; ++length) {
        for (const auto& code : map.split(shown, length)) {
            if (auto text = map.lookup(code); text && !text::is_valid_utf8(*text)) return "a mapped code is not UTF-8";
        }
    }
    auto mapped = pdf::FontDecoder::mapped(map, 2, std::nullopt).decode(shown);
    if (!text::is_valid_utf8(mapped)) return "text decoded through the map is not UTF-8";

    // The same bytes as a Differences list: each byte a code, each cmap line a glyph name.
    auto encoding = pdf::byte_encoding(pdf::BaseEncoding::WinAnsi);
    std::vector<pdf::Difference> differences;
    std::size_t at = 0;
    // At most the first 64 shown bytes become codes, each paired with the next cmap line as its
    // glyph name. With cmap "A\nB" and three bytes the names are "A", "B" and "": once the lines
    // run out, `at` stays at cmap.size() and every later name is empty.
    for (unsigned char code : shown.substr(0, 64)) {
        auto end = std::min(cmap.find('\n', at), cmap.size());
        differences.push_back({code, std::string(cmap.substr(at, end - at))});
        at = end < cmap.size() ? end + 1 : cmap.size();
        if (auto text = pdf::glyph_name_text(differences.back().glyph_name); text && !text::is_valid_utf8(*text)) {
            return "a glyph name's text is not UTF-8";
        }
    }
    // The Differences go on top of the WinAnsi base encoding, and the whole shown text is then
    // decoded through it.
    pdf::apply_differences(encoding, differences);
    auto simple = pdf::FontDecoder::simple(encoding).decode(shown);
    if (!text::is_valid_utf8(simple)) return "text decoded through the encoding is not UTF-8";
    return {};
}

std::string settings_file(std::string_view input) {
    // Text the parser refuses is sound; text it accepts must survive a save and a second read.
    auto config = app::parse_config(input);
    if (!config) return {};
    auto text = app::serialize_config(*config);
    // Serialization may refuse, for example a folder path that is not UTF-8, and that refusal is
    // not a fault.
    if (!text) return {};
    auto again = app::parse_config(*text);
    if (!again) return "the saved settings are refused: " + *text;
    // Compares the two Config values, so any field lost or changed in the text is caught.
    if (!(*again == *config)) return "the saved settings read back differently: " + *text;
    return {};
}

std::string rtf_text(std::string_view input) {
    std::string text = formats::rtf_to_text(input);
    // Only a UTF-8 input must give UTF-8 text; for other input the reader may return any bytes,
    // and they are still laid out.
    if (text::is_valid_utf8(input) && !text::is_valid_utf8(text)) return "reading the RTF broke the UTF-8 text";
    return text_pages(text);
}

std::string odt_text(std::string_view input) {
    auto member = formats::read_zip_member(scratch().put("in.odt", input), "content.xml");
    // A file with no readable content.xml, or one that is not UTF-8, is refused before any
    // conversion.
    if (!member || !text::is_valid_utf8(*member)) return {};
    return text_pages(formats::odf_to_text(*member));
}

std::string picture_page(std::string_view input) {
    // Without this check input[0] would read past the end of an empty input.
    if (input.empty()) return {};
    static constexpr const char* extensions[] = {"jpg", "png", "gif", "bmp"};
    // The first byte modulo 4 picks the extension: byte 0x05 gives 5 % 4 = 1, "png"; the remaining
    // bytes are written as the picture.
    const char* extension = extensions[static_cast<unsigned char>(input[0]) % 4];
    auto path = scratch().put(fmt::format("picture.{}", extension), input.substr(1));
    auto document = pdf::Document::create("1.4");
    auto page = pdf::add_image_page(document, path);
    // A picture the page builder refuses is a clean error; only a built page that cannot be
    // serialized is a fault.
    if (!page) return {};
    auto bytes = document.serialize();
    if (!bytes) return "the picture page could not be serialized: " + bytes.error();
    return {};
}

const std::vector<Target>& targets() {
    // Built once on first call; each name pairs with the entry of the same name.
    static const std::vector<Target> all = {
        {"pdf_round_trip", pdf_round_trip}, {"content_decoding", content_decoding},
        {"page_text", page_text},           {"font_text", font_text},
        {"settings_file", settings_file},   {"rtf_text", rtf_text},
        {"odt_text", odt_text},             {"picture_page", picture_page},
    };
    return all;
}

}  // namespace trovik::fuzz
