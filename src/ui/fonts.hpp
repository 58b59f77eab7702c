#pragma once
// The font atlas the interface draws with: body, heading and the two page-cell sizes, each the
// sans font with the symbols font merged behind it and the supplementary-plane emoji of the
// interface texts painted in as custom glyphs (see ui/emoji.hpp).

#include <span>
#include <string_view>
#include <vector>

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

// Clears `atlas`, adds the four fonts and builds it: Latin with its European extensions, and the
// characters of `texts`; their emoji get custom glyphs. Each font is the sans font with the symbols font and the fallback fonts merged behind
// it. Without a sans font the toolkit's own font stands in at every size; without the symbols
// font the emoji are missing. Never fails.
FontSet build_fonts(ImFontAtlas& atlas, const platform::FontFiles& files,
                    std::span<const std::string_view> texts);

// Names the fonts of `texts` to be built into `atlas`; install_fonts on a context of that atlas
// builds them, on the calling thread, before the first frame. The texts must stay valid until
// then. One preparation per run.
void prepare_fonts(ImFontAtlas& atlas, std::vector<std::string_view> texts);

// The font step of start-up: builds the fonts into the context's atlas (unless that atlas
// already holds the set built for it, as a test driver's shared atlas or a prepared atlas does)
// and makes them the fonts of the facade and the context's default font.
void install_fonts(ImGuiContext* context, std::span<const std::string_view> texts);

// The fonts of the current context's atlas, which the facade draws with; all null when
// install_fonts has not built them there (the toolkit's default font is used then).
const FontSet& fonts();

// Notes the characters of `display` (a text as display_text gives it) that the current
// context's atlas lacks, with the block of their script when it is a small one (Greek,
// Cyrillic, Hebrew, Arabic, ...); refresh_fonts adds them. The facade calls it for every text it
// draws.
void request_glyphs(std::string_view display);

// Between frames (never while a frame is being built): rebuilds the context's atlas when
// characters were requested since its last build or when `scale`, the pixels per point of the
// window's monitor, differs from the scale it was built at. Sizes stay in points: the glyphs are
// rasterised at `scale` and the context's global font scale is its inverse. The font objects
// stay the same; true when the atlas was rebuilt, so that the renderer uploads it again.
bool refresh_fonts(ImGuiContext* context, float scale);

// The scale the current context's atlas was built at (1 without one).
float font_scale();

// Whether the system's sans font has a glyph for `c` (true when there is no readable sans font,
// so nothing is held back for it).
bool sans_has_glyph(char32_t c);

}  // namespace trovik::ui
