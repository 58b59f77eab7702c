/*
 * Converts between UTF-8, code points and UTF-16, and answers white-space and ASCII-case
 * questions. Each UTF-8 reader here walks its input with decode_utf8_at, stepping by the returned
 * length, so all of them treat ill-formed bytes alike: one U+FFFD per maximal subpart. append_utf8
 * is the one encoder, and utf16_to_utf8 builds on it.
 */
#include "text/text.hpp"

#include <algorithm>

namespace trovik::text {

void append_utf8(std::string& out, char32_t c) {
    if (!is_scalar_value(c)) {
        out += replacement_utf8;
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives 0xE0 | 0x2 = 0xE2, then 0x80 | 0x02 = 0x82, then 0x80 | 0x2C = 0xAC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // The scalar check above bounds c at U+10FFFF, so this lead byte is at most 0xF4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

Decoded decode_utf8_at(std::string_view bytes, std::size_t at) {
    // Unchecked: callers keep at below bytes.size(), and the loop below checks at + k before
    // reading any further byte.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    // The length of the sequence and the range its second byte may take (Unicode table 3-7):
    // the narrowed ranges leave out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; value = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    // A continuation byte, 0xC0, 0xC1 or 0xF5 to 0xFF cannot start a sequence and is replaced on
    // its own.
    if (length == 0) return {replacement_character, 1, false};
    std::size_t k = 1;
    for (; k < length && at + k < bytes.size(); ++k) {
        const unsigned char b = byte(k);
        // Only the second byte has the narrowed range; for E0 80 80 the first 0x80 is below 0xA0,
        // so the loop stops at k = 1.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
        value = (value << 6) | (b & 0x3F);
    }
    // k is the maximal subpart, also when the input ends early: E2 82 41 gives U+FFFD of length 2,
    // and 0x41 is then read as 'A'.
    if (k < length) return {replacement_character, k, false};
    return {value, length};
}

std::vector<char32_t> decode_utf8(std::string_view bytes) {
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the byte count bounds the code point count.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_utf8_at(bytes, at);
        out.push_back(d.code_point);
        at += d.length;
    }
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_utf8_at(bytes, at);
        // Well-formed sequences are copied as their original bytes.
        if (d.well_formed) out.append(bytes.substr(at, d.length));
        else out += replacement_utf8;
        at += d.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_utf8_at(bytes, at);
        if (!d.well_formed) return false;
        at += d.length;
    }
    return true;
}

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // An unpaired surrogate is passed on as it is, and append_utf8 turns it into U+FFFD.
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            c = join_surrogates(c, units[++i]);
        }
        append_utf8(out, c);
    }
    return out;
}

std::u16string utf16be_units(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    }
    // The odd byte becomes the low half of its unit, with a zero high half.
    if (bytes.size() % 2 == 1) units += static_cast<char16_t>(static_cast<unsigned char>(bytes.back()));
    return units;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool has_visible_text(std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size();) {
        const Decoded d = decode_utf8_at(utf8, at);
        // Ill-formed bytes read as U+FFFD, which is not white space, so they count as visible;
        // empty text does not.
        if (!is_white_space(d.code_point)) return true;
        at += d.length;
    }
    return false;
}

std::string_view trim_ascii_space(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_lower_ascii(c);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Texts of different lengths never match, and bytes other than ASCII letters must be equal.
    return std::ranges::equal(a, b, [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

}  // namespace trovik::text
