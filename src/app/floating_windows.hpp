#pragma once
// The bodies of the floating windows. AppState::update draws each window's frame (title,
// placement, size, close button) and calls its body while the window is open.

#include <array>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/ui_texts.hpp"
#include "platform/file_dialogs.hpp"
#include "trovik_version.hpp"

namespace trovik::app {

// The address behind the About window's donation link (a build setting).
extern const std::string_view donation_url;
inline constexpr std::string_view donation_link_text = "Liberapay";
inline constexpr std::string_view author_line = "Trovik contributors";

// The About window's fixed texts, the same in every language.
inline constexpr std::string_view about_name = "Trovik";
inline constexpr std::string_view about_version = "Version: " TROVIK_VERSION;
inline constexpr std::string_view donation_caption = "Freiwillige Spenden / Donations:";
inline constexpr std::string_view disclaimer_caption = "Haftungsausschluss / Disclaimer:";
inline constexpr std::string_view disclaimer_text = "As-is software. Use at your own risk.";
inline constexpr std::string_view features_caption = "Features:";
inline constexpr std::array<std::string_view, 3> feature_lines = {"• PDF Merge", "• PDF Split", "• PDF to Text"};
inline constexpr std::string_view ok_button = "OK";
// The Settings window's button that picks the default output folder.
inline constexpr std::string_view folder_button = "📂";

// `close` is false on entry; setting it closes the window after this frame.
void about_window_body(bool& close);
// The centred name and version at the top of the About window.
void about_header();

// Edits `config` live; the save button writes the settings file and sets `close`. A failed
// save keeps the window open and puts its reason into `save_error`, shown under the button
// until the next save; the choices stay in force for this run, as after closing unsaved.
void settings_window_body(const UiTexts& texts, Config& config, platform::FileDialogs& dialogs,
                          std::string& save_error, bool& close);
// The language and theme rows, each a caption and its drop-down.
void settings_grid(const UiTexts& texts, Config& config);
// The language drop-down: every language by its own name, in a fixed order.
void language_menu_entries(Language& language);
void theme_menu_entries(const UiTexts& texts, Theme& theme);
void output_folder_caption(const UiTexts& texts);
// The default output folder (or not_set), shortened at its start, and the folder button.
void output_folder_row(const UiTexts& texts, Config& config, platform::FileDialogs& dialogs);

// The heading over a scroll area with the Guide's contents.
void guide_window_body(const UiTexts& texts);
// The welcome text and one collapsing section per mode.
void guide_contents(const UiTexts& texts);

}  // namespace trovik::app
