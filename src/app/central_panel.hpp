#pragma once
// The content of the main window: header row, mode tabs and the panel of the current mode,
// with the mode's status line under it.

#include <string_view>

#include "app/app_state.hpp"
#include "app/ui_texts.hpp"

namespace trovik::app {

// Drawn once per frame by AppState::update inside the facade's central panel.
void central_panel(AppState& state, const UiTexts& texts);

struct HeaderTexts {
    std::string_view app_title;
    std::string_view about_hover_text;
    std::string_view guide_title;
    std::string_view settings_hover_text;
};

// Inside a horizontal row: the title heading at the left, the window buttons at the right.
void header_row(const HeaderTexts& texts, bool& show_about, bool& show_settings, bool& show_guide);
inline constexpr std::string_view about_button = "ℹ";
inline constexpr std::string_view guide_button = "📖";
inline constexpr std::string_view settings_button = "⚙";

// Inside a right-to-left layout: the About button rightmost, then the Guide's, then the Settings'.
void header_buttons(const HeaderTexts& texts, bool& show_about, bool& show_settings, bool& show_guide);

struct TabTexts {
    std::string_view merge;
    std::string_view split;
    std::string_view convert;
    std::string_view create;
    std::string_view organize;
};

// Inside a horizontal row: Merge, Split, Organize, Convert, Create.
void mode_tabs(const TabTexts& texts, Mode& mode);

}  // namespace trovik::app
