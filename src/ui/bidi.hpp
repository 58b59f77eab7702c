#pragma once
// Right-to-left text for a toolkit that draws every line left to right, one code point per glyph:
// Arabic letters take the joined presentation form their neighbours call for, and each line is
// put into the order it is read in on screen. The layout itself stays left to right.

#include <functional>
#include <string_view>
#include <vector>

namespace trovik::ui {

// Whether the text holds a right-to-left letter (Hebrew, Arabic and the scripts near them).
bool has_right_to_left(std::u32string_view logical);

// One line (no line breaks) in logical order, shaped and in visual order. The paragraph takes
// its direction from its first strong letter. A presentation form is used only where
// `has_glyph` says the font can draw it; otherwise the letter stays in its basic form.
std::vector<char32_t> visual_line(std::u32string_view logical,
                                  const std::function<bool(char32_t)>& has_glyph);

}  // namespace trovik::ui
