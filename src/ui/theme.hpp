#pragma once
// The colour themes of the window: the toolkit's stock light and dark colours, or the desktop's
// preference.

#include <cstdint>
#include <optional>

struct ImGuiContext;

namespace trovik::ui {

enum class Theme : std::uint8_t { Light = 0, Dark = 1, System = 2 };

// Sets the toolkit's stock light or dark colours; System follows the desktop's preference.
void apply_theme(ImGuiContext* context, Theme theme);
// As above with the desktop's answer given: nullopt (no preference) keeps the darkness of the
// style in force, which on a fresh context is the toolkit's own default.
void apply_theme(ImGuiContext* context, Theme theme, std::optional<bool> desktop_prefers_dark);
// Whether the style in force on `context` is a dark one (its window background is dark).
bool style_is_dark(ImGuiContext* context);

}  // namespace trovik::ui
