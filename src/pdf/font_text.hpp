#pragma once
// Turning the bytes a text-showing operation shows into Unicode text, through the font: its
// ToUnicode map, else a simple font's byte encoding, else the bytes read as UTF-8.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovik::pdf {

// The text a glyph name stands for: the names the standard encodings use, "uniXXXX" (one or
// more groups of four hex digits) and "uXXXX" to "uXXXXXX". A suffix after a period is ignored.
std::optional<std::string> glyph_name_text(std::string_view name);

enum class BaseEncoding { Standard, WinAnsi, MacRoman, PdfDoc };
std::optional<BaseEncoding> base_encoding_named(std::string_view name);

// Code -> UTF-8 text of a simple font; an empty entry is a code the encoding leaves undefined.
using ByteEncoding = std::array<std::string, 256>;
ByteEncoding byte_encoding(BaseEncoding base);
// Applies a Differences list: each code starts a run of consecutive codes named by the glyph
// names that follow it. Names the table does not know leave their code undefined.
struct Difference {
    std::uint32_t code;
    std::string glyph_name;
};
void apply_differences(ByteEncoding& encoding, const std::vector<Difference>& differences);

// A parsed ToUnicode character map.
class ToUnicodeMap {
public:
    static ToUnicodeMap parse(std::string_view cmap);

    struct Code {
        std::uint32_t value = 0;
        std::uint8_t length = 1;
    };
    // Splits shown bytes into codes by the code-space ranges; without any, by `default_length`.
    std::vector<Code> split(std::string_view bytes, std::uint8_t default_length) const;
    // The code at `pos` (before the end), advancing `pos` past it.
    Code next_code(std::string_view bytes, std::size_t& pos, std::uint8_t default_length) const;
    // The UTF-8 text of one code, when the map holds it.
    std::optional<std::string> lookup(Code code) const;

    bool empty() const { return chars_.empty() && ranges_.empty(); }

private:
    struct CodeSpace {
        std::string low;
        std::string high;
    };
    struct Range {
        std::uint8_t length;
        std::uint32_t low;
        std::uint32_t high;
        std::u16string first;                // destination of `low`; later codes raise its last unit
        std::vector<std::string> per_code;  // the array form: one text per code
    };
    std::vector<CodeSpace> code_spaces_;
    std::size_t shortest_ = 4;  // the shortest code-space length
    std::vector<std::pair<std::uint64_t, std::string>> chars_;  // sorted by (length, code)
    std::vector<Range> ranges_;  // sorted by (length, low)
    // The codes the ranges map, cut into disjoint spans of (length, code) keys in order, each
    // with the range that serves it, so that a lookup is one binary search however the
    // ranges overlap.
    struct Segment {
        std::uint64_t first;
        std::uint64_t last;
        std::uint32_t range;
    };
    std::vector<Segment> segments_;
    void index_ranges();
};

class FontDecoder {
public:
    // No font, or a font that gives neither a ToUnicode map nor a byte encoding.
    static FontDecoder utf8() { return FontDecoder(); }
    // A composite font without a map: two-byte codes, their text the bytes read as UTF-8.
    static FontDecoder unmapped_composite() {
        FontDecoder decoder;
        decoder.default_length_ = 2;
        return decoder;
    }
    static FontDecoder simple(ByteEncoding encoding);
    // `fallback` serves the one-byte codes the map leaves out (simple fonts only).
    static FontDecoder mapped(ToUnicodeMap map, std::uint8_t default_length,
                              std::optional<ByteEncoding> fallback);

    // A simple font: one byte per code, whatever code space its map declares.
    static FontDecoder mapped_simple(ToUnicodeMap map, std::optional<ByteEncoding> fallback);

    // Always valid UTF-8; a code nothing maps shows as U+FFFD.
    std::string decode(std::string_view bytes) const;

    // The same, code by code: the code at `pos` (before the end of `bytes`), and its text
    // appended to `out`. Without a map or an encoding the text is the byte itself, so the
    // caller makes the whole text valid UTF-8.
    ToUnicodeMap::Code next_code(std::string_view bytes, std::size_t& pos) const;
    void append_text(ToUnicodeMap::Code code, std::string& out) const;
    bool reads_raw_bytes() const { return !map_ && !encoding_; }

private:
    std::optional<ToUnicodeMap> map_;
    std::uint8_t default_length_ = 1;
    std::optional<ByteEncoding> encoding_;
    bool one_byte_codes_ = false;
};

}  // namespace trovik::pdf
