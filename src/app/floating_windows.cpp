/*
 * Draws the bodies of the About, Settings and Guide windows inside the frames their caller draws.
 * The Settings body edits the caller's Config directly, so a new language or theme is in force
 * from the next frame, and only its save button writes the file through save_config. Its error
 * text lives in a string the caller owns, so it survives from frame to frame, and each body
 * reports closing through a flag rather than closing itself.
 */
#include "app/floating_windows.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "ui/ui.hpp"

#ifndef TROVIK_DONATION_URL
// Used only when the build does not define the address.
#define TROVIK_DONATION_URL "https://liberapay.com/"
#endif

namespace trovik::app {

const std::string_view donation_url = TROVIK_DONATION_URL;

namespace {

std::string_view theme_text(const UiTexts& texts, Theme theme) {
    switch (theme) {
        case Theme::Light: return texts.theme_light;
        case Theme::Dark: return texts.theme_dark;
        case Theme::System: return texts.theme_system;
    }
    // Reached only for a value outside the three named themes, which then shows as System.
    return texts.theme_system;
}

// The drop-down's fixed order, the same in every language.
constexpr std::array<Language, language_count> language_menu_order = {
    Language::Arabic,  Language::German, Language::English, Language::Spanish,
    Language::French,  Language::Italian, Language::Polish, Language::Russian,
};

std::string_view native_name(Language language) {
    // The enum's values run from 0 to 7, matching the array's language_count entries.
    return native_language_names[static_cast<std::size_t>(language)];
}

}  // namespace

// ---- About

void about_header() {
    ui::heading(about_name);
    ui::label(about_version);
}

void about_window_body(bool& close) {
    ui::min_width(300);
    // Only the name and version are centred; everything after the separator is left-aligned.
    ui::centred_column([] { about_header(); });
    ui::separator();
    ui::label(author_line);
    ui::space(4);
    ui::label(donation_caption);
    ui::hyperlink(donation_link_text, donation_url);
    ui::separator();
    ui::label(disclaimer_caption);
    ui::label(disclaimer_text);
    ui::separator();
    ui::label(features_caption);
    for (std::string_view line : feature_lines) ui::label(line);
    ui::space(10);
    // close is only ever set here, never cleared, so the caller decides when it is reset.
    if (ui::button(ok_button)) close = true;
}

// ---- Settings

void language_menu_entries(Language& language) {
    // selectable_value stores the picked entry in language, so the combo shows the new native name
    // on the next frame.
    for (Language entry : language_menu_order) ui::selectable_value(language, entry, native_name(entry));
}

void theme_menu_entries(const UiTexts& texts, Theme& theme) {
    for (Theme entry : {Theme::Light, Theme::Dark, Theme::System}) {
        ui::selectable_value(theme, entry, theme_text(texts, entry));
    }
}

void settings_grid(const UiTexts& texts, Config& config) {
    // Two columns, a caption then its drop-down, with end_row closing each pair; the combo ids are
    // distinct so the two drop-downs keep separate state.
    ui::grid("settings_grid", 2, {10, 10}, [&] {
        ui::label(texts.language_label);
        ui::combo("settings_language", native_name(config.language),
                  [&] { language_menu_entries(config.language); });
        ui::end_row();
        ui::label(texts.theme_label);
        ui::combo("settings_theme", theme_text(texts, config.theme), [&] { theme_menu_entries(texts, config.theme); });
        ui::end_row();
    });
}

void output_folder_caption(const UiTexts& texts) {
    ui::horizontal([&] { ui::label(texts.default_output_dir_label); });
}

void output_folder_row(const UiTexts& texts, Config& config, platform::FileDialogs& dialogs) {
    ui::horizontal([&] {
        // A long path gives way at its start, keeping the folder's own name and the button in
        // the fixed window.
        if (config.default_output_dir) {
            // Shortening at the start keeps the end of the path, the folder's own name, visible
            // beside the button.
            ui::shortened_label(platform::display_path(*config.default_output_dir), ui::button_width(folder_button),
                                ui::ShortenAt::Start);
        } else {
            // The not_set text uses the default shortening, unlike the path above.
            ui::shortened_label(texts.not_set, ui::button_width(folder_button));
        }
        if (ui::button(folder_button)) {
            // A cancelled dialog keeps the current folder.
            if (auto folder = dialogs.pick_folder(std::nullopt)) config.default_output_dir = std::move(*folder);
        }
    });
}

void settings_window_body(const UiTexts& texts, Config& config, platform::FileDialogs& dialogs,
                          std::string& save_error, bool& close) {
    ui::min_width(300);
    ui::heading(texts.settings_title);
    ui::space(10);
    settings_grid(texts, config);
    ui::space(10);
    output_folder_caption(texts);
    output_folder_row(texts, config, dialogs);
    ui::space(20);
    if (ui::button(texts.save_close_button)) {
        // Closing on a failure would pass it off as saved.
        if (auto saved = save_config(config)) {
            // A successful save also clears an error from an earlier attempt.
            save_error.clear();
            close = true;
        } else {
            // The message is moved out of the result, which is not used afterwards.
            save_error = std::move(saved.error());
        }
    }
    // Shown every frame while the string is non-empty, not only in the frame of the failed click.
    if (!save_error.empty()) {
        ui::space(10);
        ui::label(fmt::format("{} {}", texts.settings_save_failed, save_error));
    }
}

// ---- Guide

void guide_contents(const UiTexts& texts) {
    ui::label(texts.guide_welcome);
    ui::space(10);
    // The order of this array sets the order of the sections in the window.
    const std::array<std::pair<std::string_view, std::string_view>, 5> sections = {{
        {texts.guide_merge_title, texts.guide_merge_steps},
        {texts.guide_split_title, texts.guide_split_steps},
        {texts.guide_convert_title, texts.guide_convert_steps},
        {texts.guide_create_title, texts.guide_create_steps},
        {texts.guide_organize_title, texts.guide_organize_steps},
    }};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Space is added only between sections, not before the first.
        if (i > 0) ui::space(10);
        ui::collapsing(sections[i].first, [&] { ui::label(sections[i].second); });
    }
}

void guide_window_body(const UiTexts& texts) {
    ui::heading(texts.guide_heading);
    ui::space(10);
    // The unlimited height lets the scroll area fill the window.
    ui::scroll_area(ui::unlimited, [&] { guide_contents(texts); });
}

}  // namespace trovik::app
