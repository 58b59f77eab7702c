/*
 * Prepares text for the toolkit: emoji move between the U+1Fxxx plane and U+E000 to U+EFFF, and
 * display_text decodes UTF-8, reorders right-to-left lines with the sans font's coverage as the
 * glyph test, and re-encodes every kept code point.
 */
#include "ui/emoji.hpp"

#include <algorithm>

#include "ui/bidi.hpp"
#include "ui/fonts.hpp"

namespace trovik::ui {

namespace {

bool dropped(char32_t c) { return c == 0xFE0F || c == 0xFE0E || c == 0x200D; }

}  // namespace

std::optional<char32_t> emoji_to_pua(char32_t emoji) {
    if (emoji < emoji_plane_first || emoji > emoji_plane_last) return std::nullopt;
    // U+1F600 becomes U+E600.
    return emoji - emoji_plane_first + emoji_pua_first;
}

std::optional<char32_t> pua_to_emoji(char32_t code_point) {
    constexpr char32_t last = emoji_pua_first + (emoji_plane_last - emoji_plane_first);
    if (code_point < emoji_pua_first || code_point > last) return std::nullopt;
    return code_point - emoji_pua_first + emoji_plane_first;
}

std::string display_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    auto append = [&](char32_t c) {
        if (dropped(c)) return;
        // Code points in the BMP, including any U+E000 to U+EFFF already in the text, pass
        // unchanged.
        if (c > 0xFFFF) c = emoji_to_pua(c).value_or(text::replacement_character);
        text::append_utf8(out, c);
    };
    const std::vector<char32_t> logical = decode_utf8(utf8);
    const std::u32string_view all(logical.data(), logical.size());
    if (!has_right_to_left(all)) {
        for (char32_t c : logical) append(c);
        return out;
    }
    // Each line is reordered on its own, as the toolkit draws it.
    std::size_t start = 0;
    // A trailing newline leaves an empty last line; the loop ends only at the break.
    while (start <= all.size()) {
        // find gives npos when no newline follows, which is clamped to the end.
        const std::size_t end = std::min(all.find(U'\n', start), all.size());
        for (char32_t c : visual_line(all.substr(start, end - start), sans_has_glyph)) append(c);
        if (end == all.size()) break;
        append(U'\n');
        start = end + 1;
    }
    return out;
}

}  // namespace trovik::ui
