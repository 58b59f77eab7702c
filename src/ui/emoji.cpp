#include "ui/emoji.hpp"

#include "platform/files.hpp"

namespace trovik::ui {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool dropped(char32_t c) { return c == 0xFE0F || c == 0xFE0E || c == 0x200D; }

}  // namespace

std::optional<char32_t> emoji_to_pua(char32_t emoji) {
    if (emoji < emoji_plane_first || emoji > emoji_plane_last) return std::nullopt;
    return emoji - emoji_plane_first + emoji_pua_first;
}

std::optional<char32_t> pua_to_emoji(char32_t code_point) {
    constexpr char32_t last = emoji_pua_first + (emoji_plane_last - emoji_plane_first);
    if (code_point < emoji_pua_first || code_point > last) return std::nullopt;
    return code_point - emoji_pua_first + emoji_plane_first;
}

std::vector<char32_t> decode_utf8(std::string_view utf8) {
    // lossy_utf8 leaves only well-formed sequences, so the decoder below needs no checks.
    const std::string clean = platform::lossy_utf8(utf8);
    std::vector<char32_t> out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size();) {
        const auto b = static_cast<unsigned char>(clean[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(clean[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string display_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : decode_utf8(utf8)) {
        if (dropped(c)) continue;
        if (c > 0xFFFF) c = emoji_to_pua(c).value_or(replacement);
        platform::append_utf8(out, c);
    }
    return out;
}

}  // namespace trovik::ui
