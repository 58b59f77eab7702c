#pragma once
// Text as the program holds it: UTF-8 strings. Encoding and decoding of UTF-8 and UTF-16, the
// Unicode White_Space property and ASCII case, for every layer.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trovik::text {

inline constexpr char32_t replacement_character = 0xFFFD;
inline constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// A Unicode scalar value: at most U+10FFFF and no surrogate.
constexpr bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }
constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// The code point a high and a low surrogate stand for together.
constexpr char32_t join_surrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends the UTF-8 form of a code point; a surrogate or a value past U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// One code point read from UTF-8 and the bytes it took.
struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;
    bool well_formed = true;
};
// The code point that starts at byte `at` (before the end). An ill-formed sequence reads as
// U+FFFD and takes its maximal subpart: the longest start of a well-formed sequence, at least
// one byte.
Decoded decode_utf8_at(std::string_view bytes, std::size_t at);
// Every code point, each ill-formed sequence read as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view bytes);
// Bytes read as UTF-8, each ill-formed sequence replaced by U+FFFD (maximal subparts).
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// UTF-16 units as UTF-8: a high surrogate followed by a low one joins into one code point;
// any other surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);
// UTF-16BE bytes as units; an odd last byte is a unit of its own.
std::u16string utf16be_units(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// True when the UTF-8 text holds a character that is not white space.
bool has_visible_text(std::string_view utf8);
// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// ASCII white space trimmed from both ends.
std::string_view trim_ascii_space(std::string_view text);

// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Only ASCII letters change case; every other byte, of UTF-8 or not, stays.
constexpr char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string lower_ascii(std::string_view text);
// Equal but for the case of ASCII letters.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace trovik::text
