#pragma once
// The bodies of the floating windows. AppState::update draws each window's frame (title,
// placement, size, close button) and calls its body while the window is open.

#include "app/config.hpp"
#include "app/ui_texts.hpp"

namespace trovik::app {

// `close` is false on entry; setting it closes the window after this frame.
void about_window_body(bool& close);
// Edits `config` live; `close` as for About.
void settings_window_body(const UiTexts& texts, Config& config, bool& close);
void guide_window_body(const UiTexts& texts);

}  // namespace trovik::app
