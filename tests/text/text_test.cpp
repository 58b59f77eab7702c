#include "text/text.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace trovik::text {
namespace {

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += "0123456789ABCDEF"[c >> 4], out += "0123456789ABCDEF"[c & 15], out += ' ';
    return out;
}

// What the decoder reads from each input: code points and the bytes each took. An ill-formed
// sequence is U+FFFD over its maximal subpart, so a well-formed start that breaks off is one
// replacement, and a byte that can start nothing is one replacement of its own.
struct DecodeCase {
    std::string bytes;
    std::vector<std::pair<char32_t, std::size_t>> read;
    bool valid;
};

constexpr char32_t r = replacement_character;

const std::initializer_list<DecodeCase> decode_cases = {
    {"", {}, true},
    {std::string("a\0b", 3), {{'a', 1}, {0, 1}, {'b', 1}}, true},
    {"\xC2\x80", {{0x80, 2}}, true},
    {"\xDF\xBF", {{0x7FF, 2}}, true},
    {"\xE0\xA0\x80", {{0x800, 3}}, true},
    {"\xED\x9F\xBF", {{0xD7FF, 3}}, true},                      // just below the surrogates
    {"\xEE\x80\x80", {{0xE000, 3}}, true},                      // just above them
    {"\xEF\xBF\xBD", {{0xFFFD, 3}}, true},                      // a replacement character in the input is text
    {"\xEF\xBF\xBF", {{0xFFFF, 3}}, true},
    {"\xF0\x90\x80\x80", {{0x10000, 4}}, true},
    {"\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}, true},                // the last code point
    {"\xF4\x90\x80\x80", {{r, 1}, {r, 1}, {r, 1}, {r, 1}}, false},  // U+110000
    {"\xF5\x80\x80\x80", {{r, 1}, {r, 1}, {r, 1}, {r, 1}}, false},
    {"\xC0\x80", {{r, 1}, {r, 1}}, false},                      // overlong NUL
    {"\xC1\xBF", {{r, 1}, {r, 1}}, false},                      // overlong U+007F
    {"\xE0\x80\xAF", {{r, 1}, {r, 1}, {r, 1}}, false},          // overlong "/"
    {"\xE0\x9F\xBF", {{r, 1}, {r, 1}, {r, 1}}, false},          // overlong U+07FF
    {"\xF0\x8F\xBF\xBF", {{r, 1}, {r, 1}, {r, 1}, {r, 1}}, false},  // overlong U+FFFF
    {"\xED\xA0\x80", {{r, 1}, {r, 1}, {r, 1}}, false},          // a high surrogate encoded in UTF-8
    {"\xED\xBF\xBF", {{r, 1}, {r, 1}, {r, 1}}, false},          // a low one
    {"\xED\xA0\xBD\xED\xB8\x80", {{r, 1}, {r, 1}, {r, 1}, {r, 1}, {r, 1}, {r, 1}}, false},  // a pair, each half alone
    {"\xE2\x82", {{r, 2}}, false},                              // truncated at the end
    {"a\xE2\x82z", {{'a', 1}, {r, 2}, {'z', 1}}, false},        // truncated inside
    {"\xF0\x9F\x98" "a", {{r, 3}, {'a', 1}}, false},
    {"\xF0\x9F" "a", {{r, 2}, {'a', 1}}, false},
    {"\xC3", {{r, 1}}, false},
    {"\xC3\xC3\xA9", {{r, 1}, {0xE9, 2}}, false},               // a lead byte ends the broken sequence
    {"\x80", {{r, 1}}, false},                                  // a lone continuation byte
    {"\x80\xBF", {{r, 1}, {r, 1}}, false},
    {"\xFE\xFF", {{r, 1}, {r, 1}}, false},
};

TEST(Utf8, DecodesEachSequenceOrItsMaximalSubpart) {
    for (const auto& c : decode_cases) {
        std::vector<std::pair<char32_t, std::size_t>> read;
        for (std::size_t at = 0; at < c.bytes.size();) {
            const Decoded d = decode_utf8_at(c.bytes, at);
            read.emplace_back(d.code_point, d.length);
            EXPECT_EQ(d.well_formed, d.code_point != r || c.bytes.compare(at, 3, "\xEF\xBF\xBD") == 0) << hex(c.bytes);
            at += d.length;
        }
        EXPECT_EQ(read, c.read) << hex(c.bytes);
    }
}

TEST(Utf8, WholeStringFormsAgreeWithTheDecoder) {
    for (const auto& c : decode_cases) {
        std::vector<char32_t> code_points;
        std::string rewritten;
        for (const auto& [code_point, length] : c.read) {
            code_points.push_back(code_point);
            append_utf8(rewritten, code_point);
        }
        EXPECT_EQ(decode_utf8(c.bytes), code_points) << hex(c.bytes);
        EXPECT_EQ(lossy_utf8(c.bytes), rewritten) << hex(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << hex(c.bytes);
        if (c.valid) {
            EXPECT_EQ(lossy_utf8(c.bytes), c.bytes);
        }
        EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes))) << hex(c.bytes);
    }
}

TEST(Utf8, LossyFormReplacesMaximalSubparts) {
    struct Case {
        std::string in, out;
    };
    const std::string r8 = "\xEF\xBF\xBD";
    for (const auto& c : std::initializer_list<Case>{
             {"plain", "plain"},
             {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
             {"\xE9", r8},
             {"a\xE2\x82z", "a" + r8 + "z"},          // truncated three-byte sequence: one U+FFFD
             {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
             {"\xED\xA0\x80", r8 + r8 + r8},           // surrogate: each byte is replaced
             {"\xC0\xAF", r8 + r8},                    // overlong form
             {"\xF4\x90\x80\x80", r8 + r8 + r8 + r8},  // above U+10FFFF
         }) {
        EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    }
}

TEST(Utf8, EncodesScalarValuesAndReplacesTheRest) {
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    for (const auto& c : std::initializer_list<Case>{
             {0, std::string(1, '\0')},
             {0x7F, "\x7F"},
             {0x80, "\xC2\x80"},
             {0x7FF, "\xDF\xBF"},
             {0x800, "\xE0\xA0\x80"},
             {0xD7FF, "\xED\x9F\xBF"},
             {0xD800, "\xEF\xBF\xBD"},
             {0xDBFF, "\xEF\xBF\xBD"},
             {0xDC00, "\xEF\xBF\xBD"},
             {0xDFFF, "\xEF\xBF\xBD"},
             {0xE000, "\xEE\x80\x80"},
             {0xFFFF, "\xEF\xBF\xBF"},
             {0x10000, "\xF0\x90\x80\x80"},
             {0x10FFFF, "\xF4\x8F\xBF\xBF"},
             {0x110000, "\xEF\xBF\xBD"},
             {0x7FFFFFFF, "\xEF\xBF\xBD"},
             {0xFFFFFFFF, "\xEF\xBF\xBD"},
         }) {
        std::string out = "x";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned long>(c.code_point);
        EXPECT_EQ(is_scalar_value(c.code_point), c.bytes != "\xEF\xBF\xBD");
        // Whatever is encoded decodes to itself in as many bytes.
        const Decoded back = decode_utf8_at(c.bytes, 0);
        EXPECT_EQ(back.length, c.bytes.size());
        if (is_scalar_value(c.code_point)) {
            EXPECT_EQ(back.code_point, c.code_point);
        }
    }
}

TEST(Utf16, JoinsPairsAndReplacesEveryOtherSurrogate) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const std::string r8 = "\xEF\xBF\xBD";
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600 is D83D DE00
    for (const auto& c : std::initializer_list<Case>{
             {u"", ""},
             {std::u16string(1, u'\0'), std::string(1, '\0')},
             {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
             {{0xD83D, 0xDE00}, grin},
             {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
             {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
             {{0xD83D}, r8},                          // a high surrogate at the end
             {{0xDE00}, r8},                          // a low one alone
             {{0xDE00, 0xD83D}, r8 + r8},             // a pair in the wrong order
             {{0xD83D, 0x0041}, r8 + "A"},            // a high surrogate before a character
             {{0xD83D, 0xD83D, 0xDE00}, r8 + grin},   // the second high one finds the low one
             {{0xD83D, 0xDE00, 0xDE00}, grin + r8},
             {{0xFFFD, 0xFFFF}, r8 + "\xEF\xBF\xBF"},
         }) {
        EXPECT_EQ(utf16_to_utf8(c.units), c.utf8) << hex(c.utf8);
    }
}

TEST(Utf16, BigEndianBytesAndAnOddLastByte) {
    EXPECT_EQ(utf16be_units(std::string("\x00\x41\xD8\x3D\xDE\x00", 6)), (std::u16string{0x0041, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16be_units(std::string("\x00\x41\x42", 3)), (std::u16string{0x0041, 0x0042}));
    EXPECT_EQ(utf16be_units(""), u"");
    EXPECT_EQ(utf16_to_utf8(utf16be_units(std::string("\xFE\xFF\x00h\x00i", 6))), "\xEF\xBB\xBFhi");
}

TEST(WhiteSpace, FollowsTheUnicodeProperty) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                       0x2029, 0x202F, 0x205F, 0x3000}) {
        EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned long>(c);
    }
    // Zero width space, word joiner, the byte-order mark and the other C0 controls are not.
    for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x180E, 0x200B, 0x2060, 0xFEFF, 0xFFFD}) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned long>(c);
    }
    EXPECT_FALSE(has_visible_text(" \t\n\r\xC2\xA0\xE2\x80\x83\xE3\x80\x80"));
    EXPECT_TRUE(has_visible_text("  x "));
    EXPECT_TRUE(has_visible_text("\xEF\xBF\xBD"));
    EXPECT_FALSE(has_visible_text(""));
    // An ill-formed byte shows as a replacement mark, which is visible.
    EXPECT_TRUE(has_visible_text(" \x80 "));
    EXPECT_TRUE(has_visible_text("\xC2"));

    EXPECT_EQ(trim_ascii_space(" \t\v\f\r\n 1,5 \n"), "1,5");
    EXPECT_EQ(trim_ascii_space("\xC2\xA0" "7"), "\xC2\xA0" "7");  // only ASCII blanks go
    EXPECT_EQ(trim_ascii_space(" \t "), "");
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(lower_ascii("JPEG.Tiff-09_@[`{"), "jpeg.tiff-09_@[`{");
    // U+00C4 and U+212A (the Kelvin sign) keep their bytes.
    EXPECT_EQ(lower_ascii("\xC3\x84\xE2\x84\xAA" "A"), "\xC3\x84\xE2\x84\xAA" "a");
    EXPECT_EQ(to_upper_ascii('c'), 'C');
    EXPECT_EQ(to_upper_ascii('\xE9'), '\xE9');
    EXPECT_TRUE(equal_ignoring_ascii_case(".TtF", ".ttf"));
    EXPECT_FALSE(equal_ignoring_ascii_case(".ttf", ".ttf "));
    EXPECT_FALSE(equal_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));
    EXPECT_FALSE(equal_ignoring_ascii_case("@", "`"));  // one case bit apart, not letters
    for (char c : {'a', 'z', 'A', 'Z'}) EXPECT_TRUE(is_ascii_letter(c));
    for (char c : {'@', '[', '`', '{', '0', '\xC3'}) EXPECT_FALSE(is_ascii_letter(c));
}

}  // namespace
}  // namespace trovik::text
