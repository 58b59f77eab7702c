#pragma once
// The text the toolkit is given. Its 16-bit code points cannot hold the emoji of the supplementary
// plane, so each of them travels as a Private Use Area code point, for which the atlas carries the
// real glyph (see ui/fonts.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace trovik::ui {

// U+1F000 ... U+1FFFF map one to one onto U+E000 ... U+EFFF.
inline constexpr char32_t emoji_plane_first = 0x1F000;
inline constexpr char32_t emoji_plane_last = 0x1FFFF;
inline constexpr char32_t emoji_pua_first = 0xE000;

// The text as the toolkit must receive it: right-to-left lines shaped and in visual order
// (ui/bidi.hpp), every emoji of the U+1Fxxx plane replaced by its PUA code point, U+FE0F, U+FE0E
// and U+200D dropped, other supplementary code points and ill-formed UTF-8 shown as U+FFFD.
std::string display_text(std::string_view utf8);

// The PUA code point that stands for `emoji`, or none when it is outside the mapped plane.
std::optional<char32_t> emoji_to_pua(char32_t emoji);
// The emoji a PUA code point stands for, or none when `code_point` is not one of them.
std::optional<char32_t> pua_to_emoji(char32_t code_point);

// Code points of UTF-8 text, each ill-formed sequence read as U+FFFD.
using text::decode_utf8;

}  // namespace trovik::ui
