#pragma once
// The colour themes of the window: the toolkit's stock light and dark colours with opaque window
// and popup backgrounds, or the desktop's preference.

#include <cstdint>
#include <optional>

struct ImGuiContext;
struct ImGuiStyle;

namespace trovik::ui {

enum class Theme : std::uint8_t { Light = 0, Dark = 1, System = 2 };

// Floating windows, their collapsed title bars and drop-down lists hide what lies under them.
void make_backgrounds_opaque(ImGuiStyle& style);
// Sets the toolkit's stock light or dark colours, backgrounds made opaque; System follows the
// desktop's preference.
void apply_theme(ImGuiContext* context, Theme theme);
// As above with the desktop's answer given: nullopt (no preference) keeps the darkness of the
// style in force, which on a fresh context is the toolkit's own default.
void apply_theme(ImGuiContext* context, Theme theme, std::optional<bool> desktop_prefers_dark);
// Whether the style in force on `context` is a dark one (its window background is dark).
bool style_is_dark(ImGuiContext* context);

}  // namespace trovik::ui
