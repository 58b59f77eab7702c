#pragma once
// The font atlas the interface draws with: body, heading and the two page-cell sizes, each the
// sans font with the symbols font merged behind it and the supplementary-plane emoji of the
// interface texts painted in as custom glyphs (see ui/emoji.hpp).

#include <span>
#include <string_view>

#include "platform/fonts.hpp"

struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

namespace trovik::ui {

inline constexpr float body_font_size = 15.0f;
inline constexpr float heading_font_size = 20.0f;
inline constexpr float cell_large_font_size = 14.0f;
inline constexpr float cell_small_font_size = 10.0f;

struct FontSet {
    ImFont* body = nullptr;
    ImFont* heading = nullptr;
    ImFont* cell_large = nullptr;  // 14
    ImFont* cell_small = nullptr;  // 10
};

// Clears `atlas`, adds the four fonts and builds it. `texts` are every text the interface can
// show: their characters join the glyph ranges and their emoji get custom glyphs. Without a sans
// font the toolkit's own font stands in at every size; without the symbols font the emoji are
// missing. Never fails.
FontSet build_fonts(ImFontAtlas& atlas, const platform::FontFiles& files,
                    std::span<const std::string_view> texts);

// The font step of start-up: builds the fonts into the context's atlas (unless that atlas
// already holds the set built for it, as a test driver's shared atlas does) and makes them the
// fonts of the facade and the context's default font.
void install_fonts(ImGuiContext* context, std::span<const std::string_view> texts);

// The fonts of the current context's atlas, which the facade draws with; all null when
// install_fonts has not built them there (the toolkit's default font is used then).
const FontSet& fonts();

}  // namespace trovik::ui
