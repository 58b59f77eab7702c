/*
 * Turns one logical line into code points to draw left to right: FriBidi resolves embedding
 * levels, joins, shapes and mirrors, any shaped form has_glyph rejects goes back to its basic
 * letter, and the line is reordered with ligature fillers dropped. Text without a right-to-left
 * letter, and any FriBidi failure, comes back unchanged.
 */
#include "ui/bidi.hpp"

#include <fribidi.h>

#include <algorithm>

namespace trovik::ui {

namespace {

// The joiner FriBidi leaves in place of the second letter of a ligature.
constexpr char32_t ligature_filler = 0xFEFF;

// The last four are the right-to-left mark and the embedding, override and isolate controls, which
// also call for reordering.
bool right_to_left_letter(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B ||
           c == 0x202E || c == 0x2067;
}

}  // namespace

bool has_right_to_left(std::u32string_view logical) {
    return std::any_of(logical.begin(), logical.end(), right_to_left_letter);
}

std::vector<char32_t> visual_line(std::u32string_view logical, const std::function<bool(char32_t)>& has_glyph) {
    std::vector<char32_t> out(logical.begin(), logical.end());
    if (logical.empty() || !has_right_to_left(logical)) return out;
    const auto n = static_cast<FriBidiStrIndex>(logical.size());
    std::vector<FriBidiChar> text(logical.begin(), logical.end());
    std::vector<FriBidiCharType> types(logical.size());
    std::vector<FriBidiBracketType> brackets(logical.size());
    std::vector<FriBidiLevel> levels(logical.size());
    std::vector<FriBidiArabicProp> joining(logical.size());
    fribidi_get_bidi_types(text.data(), n, types.data());
    fribidi_get_bracket_types(text.data(), n, types.data(), brackets.data());
    // Goes in as neutral and comes out as the resolved direction, which the reordering below uses.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0) {
        return out;
    }
    fribidi_get_joining_types(text.data(), n, joining.data());
    fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
    std::vector<FriBidiChar> shaped = text;
    fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAGS_ARABIC, levels.data(), n, joining.data(),
                  shaped.data());
    // A form the font lacks would show as a box: the basic letter reads better.
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        // Fillers made by shaping are handled together with the letter before them.
        if (shaped[i] == text[i] || (shaped[i] == ligature_filler && text[i] != ligature_filler)) continue;
        if (has_glyph(shaped[i])) continue;
        shaped[i] = text[i];
        // When a ligature reverts, its second letter comes back too; otherwise only the filler
        // would stand in its place.
        if (i + 1 < shaped.size() && shaped[i + 1] == ligature_filler && text[i + 1] != ligature_filler) {
            shaped[i + 1] = text[i + 1];
        }
    }
    // Marks the filler positions so that they can be dropped after reordering.
    std::vector<bool> filler(shaped.size());
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        // Computed after the restoring so that restored letters are not dropped.
        filler[i] = shaped[i] == ligature_filler && text[i] != ligature_filler;
    }
    std::vector<FriBidiStrIndex> map(logical.size());
    // Identity map: after reordering, map[i] is the logical index of visual position i.
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
    if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, types.data(), n, 0, direction,
                             levels.data(), shaped.data(), map.data()) == 0) {
        return out;
    }
    out.clear();
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        // filler is in logical order while shaped is now in visual order, hence the lookup through
        // map.
        if (!filler[static_cast<std::size_t>(map[i])]) out.push_back(shaped[i]);
    }
    return out;
}

}  // namespace trovik::ui
