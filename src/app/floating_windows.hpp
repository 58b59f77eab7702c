#pragma once
// The bodies of the floating windows. AppState::update draws each window's frame (title,
// placement, size, close button) and calls its body while the window is open.

#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/ui_texts.hpp"
#include "platform/file_dialogs.hpp"

namespace trovik::app {

// The address behind the About window's donation link (a build setting).
extern const std::string_view donation_url;
inline constexpr std::string_view donation_link_text = "Liberapay";
inline constexpr std::string_view author_line = "Trovik contributors";

// `close` is false on entry; setting it closes the window after this frame.
void about_window_body(bool& close);
// The centred name and version at the top of the About window.
void about_header();

// Edits `config` live; the save button writes the settings file and sets `close`. A failed
// save keeps the window open and puts its reason into `save_error`, shown under the button
// until the next save; the choices stay in force for this run, as after closing unsaved.
void settings_window_body(const UiTexts& texts, Config& config, platform::FileDialogs& dialogs,
                          std::string& save_error, bool& close);
void settings_grid(const UiTexts& texts, Config& config);
void language_menu_entries(Language& language);
void theme_menu_entries(const UiTexts& texts, Theme& theme);
void output_folder_caption(const UiTexts& texts);
void output_folder_row(const UiTexts& texts, Config& config, platform::FileDialogs& dialogs);

void guide_window_body(const UiTexts& texts);
void guide_contents(const UiTexts& texts);

}  // namespace trovik::app
