/*
 * Holds the application state and drives one frame of the window. The constructor takes the loaded
 * settings and fills in the desktop's dialogs and link opener for any service left null. Each
 * update starts a ui frame, applies a changed theme, picks the language's texts, takes dropped
 * files, draws the central panel and then the three floating windows. create_app_state applies the
 * theme and installs fonts for every known text before the first frame, so applied_theme can start
 * equal to config.theme.
 */
#include "app/app_state.hpp"

#include <array>

#include "app/central_panel.hpp"
#include "app/dropped_files.hpp"
#include "app/file_lists.hpp"
#include "app/floating_windows.hpp"
#include "app/status_texts.hpp"
#include "ui/fonts.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

namespace {

// The About window is centred and fixed in size, with its height fitted to its content; the
// Settings window is also centred and fixed, and the Guide window is free to move, collapse and
// resize.
const ui::WindowOptions about_window{
    .anchor_centre = true, .collapsible = false, .resizable = false, .default_size = {340, 420},
    .fit_height = true};
const ui::WindowOptions settings_window{
    .anchor_centre = true, .collapsible = false, .resizable = false, .default_size = {400, 420}, .fit_height = false};
const ui::WindowOptions guide_window{
    .anchor_centre = false, .collapsible = true, .resizable = true, .default_size = {600, 400}, .fit_height = false};

void central_panel_entry(AppState& state, const UiTexts& texts) { central_panel(state, texts); }

}  // namespace

// applied_theme reads the member `config`, not the moved-from parameter; this works because config
// is declared before applied_theme in the class.
AppState::AppState(Config loaded, platform::FileDialogs* file_dialogs,
                   platform::LinkOpener* link_opener, platform::ConfirmDialog* confirm_dialog)
    : config(std::move(loaded)),
      applied_theme(config.theme),
      dialogs(file_dialogs != nullptr ? file_dialogs : &platform::native_file_dialogs()),
      links(link_opener != nullptr ? link_opener : &platform::system_link_opener()),
      confirm(confirm_dialog != nullptr ? confirm_dialog : &platform::native_confirm_dialog()) {}

void AppState::update(const platform::FrameInput& frame) {
    ui::begin_frame({.dropped_files = frame.dropped_files, .links = links});

    // Compared every frame, so a theme picked in Settings is applied at the start of the next
    // frame.
    if (config.theme != applied_theme) {
        applied_theme = config.theme;
        apply_theme(frame.context, applied_theme);
    }
    const UiTexts& texts = ui_texts(config.language);
    // Dropped files are handled before the panel is drawn, so a file dropped in this frame already
    // shows in this frame's lists.
    handle_dropped_files(*this, texts);
    ui::central_panel([&] { central_panel_entry(*this, texts); });

    window_with_close_flag(texts.about_title, show_about, about_window,
                           [&](bool& close) { about_window_body(close); });
    window_with_close_flag(texts.settings_title, show_settings, settings_window, [&](bool& close) {
        settings_window_body(texts, config, *dialogs, settings_error, close);
    });
    // A reopened window starts without the message of an earlier attempt.
    if (!show_settings) settings_error.clear();
    ui::window(texts.guide_title, show_guide, guide_window, [&] { guide_window_body(texts); });

    ui::end_frame();
}

void window_with_close_flag(std::string_view title, bool& show, const ui::WindowOptions& options,
                            const std::function<void(bool&)>& body) {
    // A hidden window is not drawn at all, and its body does not run.
    if (!show) return;
    bool close = false;
    ui::window(title, show, options, [&] { body(close); });
    // Clearing `show` after ui::window returns keeps it from changing while the window still uses
    // it as its open flag.
    if (close) show = false;
}

std::vector<std::string_view> interface_texts() {
    // The fixed texts the window draws outside the language table; only their characters matter
    // here, so the placeholders stay in.
    std::vector<std::string_view> texts = {
        about_button,     guide_button,       settings_button,    folder_button,
        chosen_file_line, merge_list_caption, create_list_caption, merge_row_text,
        create_row_text,  about_name,         about_version,      author_line,
        donation_caption, donation_link_text, disclaimer_caption, disclaimer_text,
        features_caption, ok_button,
    };
    // After the fixed texts come the feature lines, the status texts, the native language names,
    // and then every field of every language column, read through a member pointer.
    texts.insert(texts.end(), feature_lines.begin(), feature_lines.end());
    texts.insert(texts.end(), status_texts.begin(), status_texts.end());
    for (std::string_view name : native_language_names) texts.push_back(name);
    for (const UiTexts& column : ui_text_table) {
        for (const UiTextField& text : ui_text_fields) texts.push_back(column.*text.field);
    }
    return texts;
}

std::unique_ptr<platform::ShellApp> create_app_state(const platform::CreationContext& context) {
    Config config = load_config();
    // The theme is applied before the AppState exists, which is why its applied_theme starts equal
    // to config.theme.
    apply_theme(context.context, config.theme);
    ui::install_fonts(context.context, interface_texts());
    return std::make_unique<AppState>(std::move(config));
}

}  // namespace trovik::app
