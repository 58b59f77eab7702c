/*
 * Draws the main window's content each frame: a header row with the title and the three window
 * buttons, the mode tabs, and below them a scrolling area with the current mode's arm. The Merge
 * and Create arms share list_arm, fed by a ListArm that refers to the state's own list and status
 * members; the other arms call their own panel functions. Each arm ends with its status line,
 * drawn last so a result set earlier in the frame shows at once.
 */
#include "app/central_panel.hpp"

#include "app/convert/convert_panel.hpp"
#include "app/create/create_action.hpp"
#include "app/file_lists.hpp"
#include "app/merge/merge_action.hpp"
#include "app/organize/organize_panel.hpp"
#include "app/split/split_panel.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

namespace {

// Drawn after everything else of the arm, so a result set in this frame shows in this frame.
// `space_always`: the room before the line stays also while there is no line.
void status_line(const StatusLine& status, float space, bool space_always) {
    // With space_always, the gap is drawn even while the status is empty, so the layout does not
    // jump when a result first appears (Merge, Split and Convert use 20).
    if (space_always) ui::space(space);
    if (status.empty()) return;
    // Without it, the gap appears only together with the text (Create and Organize use 10).
    if (!space_always) ui::space(space);
    ui::label(status);
}

// The Merge and Create arms: a file list in a framed group, the run button, the status line.
// The two arms give the fields in order.
struct ListArm {
    std::string_view heading;
    std::string_view description;
    FileListKind kind;
    // References into AppState; the ListArm is a temporary built for one list_arm call, so they
    // never outlive the state.
    FileList& files;
    std::string_view add_button;
    // The action receives the state and the text of its run button.
    void (*action)(AppState&, std::string_view);
    std::string_view action_button;
    const StatusLine& status;
    float status_space;
    bool status_space_always;
};

void list_arm(AppState& state, const UiTexts& texts, const ListArm& arm) {
    ui::heading(arm.heading);
    ui::label(arm.description);
    ui::space(20);
    ui::framed_group([&] {
        files_group(arm.kind, arm.files,
                    {.remove_button = texts.remove_button, .drop_hint = texts.drop_hint, .add_button = arm.add_button},
                    *state.dialogs);
    });
    ui::space(30);
    // The action is drawn inside a centred column, below the file group.
    ui::centred_column([&] { arm.action(state, arm.action_button); });
    status_line(arm.status, arm.status_space, arm.status_space_always);
}

void merge_arm(AppState& state, const UiTexts& texts) {
    // Positional initialization, so the order of these values must follow the order of the ListArm
    // fields.
    list_arm(state, texts, {texts.merge_heading, texts.merge_description, FileListKind::Merge, state.merge_files,
                            texts.open_files_button, &merge_action, texts.merge_button, state.merge_status, 20, true});
}

void split_arm(AppState& state, const UiTexts& texts) {
    // The split panel draws its own heading and groups and also gets the confirm dialog; only the
    // status line is added here.
    split_panel(state.split_file, state.split_page_count, state.split_ranges, state.split_status, texts,
                *state.dialogs, *state.confirm);
    status_line(state.split_status, 20, true);
}

void convert_arm(AppState& state, const UiTexts& texts) {
    ui::heading(texts.convert_heading);
    ui::label(texts.convert_description);
    ui::space(20);
    ui::framed_group([&] {
        convert_input_group(state.convert_file, state.convert_status,
                            {.remove_button = texts.remove_button,
                             .drop_hint = texts.drop_hint,
                             .open_button = texts.convert_open_button},
                            *state.dialogs);
    });
    ui::space(20);
    // The target-format choice is a second framed group, beneath the input file's group.
    ui::framed_group([&] {
        convert_format_group(state.target_format,
                             {.label = texts.target_format_label,
                              .text = texts.format_text,
                              .word = texts.format_word,
                              .excel = texts.format_excel});
    });
    ui::space(30);
    ui::centred_column([&] { convert_action(state, texts.convert_button); });
    status_line(state.convert_status, 20, true);
}

void create_arm(AppState& state, const UiTexts& texts) {
    // Unlike Merge, Create keeps its status space only while there is a status.
    list_arm(state, texts, {texts.create_heading, texts.create_description, FileListKind::Create, state.create_files,
                            texts.add_files_button, &create_action, texts.create_button, state.create_status, 10,
                            false});
}

void organize_arm(AppState& state, const UiTexts& texts) {
    organize_panel(state.organize_file, state.page_order, state.dragged_index, state.organize_status,
                   {.heading = texts.organize_heading,
                    .description = texts.organize_description,
                    .open_pdf_button = texts.open_pdf_button,
                    .loaded_pages = texts.loaded_pages,
                    .drag_pages_hint = texts.drag_pages_hint,
                    .save_button = texts.organize_save_button,
                    .error_label = texts.error_label},
                   *state.dialogs);
    status_line(state.organize_status, 10, false);
}

// Read after the tabs, so a tab clicked in this frame shows its panel in this frame.
void mode_arm(AppState& state, const UiTexts& texts) {
    // One case per Mode value and no default, so a new Mode needs its own arm here.
    switch (state.mode) {
        case Mode::Merge: merge_arm(state, texts); break;
        case Mode::Split: split_arm(state, texts); break;
        case Mode::Convert: convert_arm(state, texts); break;
        case Mode::Create: create_arm(state, texts); break;
        case Mode::Organize: organize_arm(state, texts); break;
    }
}

}  // namespace

void header_row(const HeaderTexts& texts, bool& show_about, bool& show_settings, bool& show_guide) {
    ui::heading(texts.app_title);
    ui::right_to_left([&] { header_buttons(texts, show_about, show_settings, show_guide); });
}

void header_buttons(const HeaderTexts& texts, bool& show_about, bool& show_settings, bool& show_guide) {
    // A click only opens: a window already open stays open.
    if (ui::button(about_button)) show_about = true;
    // Each hover text follows its button; the Guide button's hover shows the Guide window's title.
    ui::hover_text(texts.about_hover_text);
    if (ui::button(guide_button)) show_guide = true;
    ui::hover_text(texts.guide_title);
    if (ui::button(settings_button)) show_settings = true;
    ui::hover_text(texts.settings_hover_text);
}

void mode_tabs(const TabTexts& texts, Mode& mode) {
    // A click on a tab stores its value in `mode`; the tab order differs from the enum's value
    // order.
    ui::selectable_value(mode, Mode::Merge, texts.merge);
    ui::selectable_value(mode, Mode::Split, texts.split);
    ui::selectable_value(mode, Mode::Organize, texts.organize);
    ui::selectable_value(mode, Mode::Convert, texts.convert);
    ui::selectable_value(mode, Mode::Create, texts.create);
}

void central_panel(AppState& state, const UiTexts& texts) {
    ui::horizontal([&] {
        header_row({.app_title = texts.app_title,
                    .about_hover_text = texts.about_hover_text,
                    .guide_title = texts.guide_title,
                    .settings_hover_text = texts.settings_hover_text},
                   state.show_about, state.show_settings, state.show_guide);
    });
    ui::separator();
    ui::horizontal([&] {
        mode_tabs({.merge = texts.tab_merge,
                   .split = texts.tab_split,
                   .convert = texts.tab_convert,
                   .create = texts.tab_create,
                   .organize = texts.tab_organize},
                  state.mode);
    });
    ui::separator();
    // The arm scrolls below the fixed header and tabs: a long page grid or many ranges must
    // never push the run button and the status line out of reach.
    ui::scroll_area(ui::unlimited, [&] { mode_arm(state, texts); });
}

}  // namespace trovik::app
