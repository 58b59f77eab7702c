#pragma once
// The interface texts of one language, borrowed every frame from the constant text table.

#include <array>
#include <cstddef>
#include <string_view>

#include "app/config.hpp"

namespace trovik::app {

struct UiTexts {
    std::string_view about_hover_text;
    std::string_view guide_title;
    std::string_view settings_hover_text;
    std::string_view app_title;
    std::string_view tab_merge;
    std::string_view tab_split;
    std::string_view tab_convert;
    std::string_view tab_create;
    std::string_view tab_organize;
    std::string_view merge_heading;
    std::string_view merge_description;
    std::string_view remove_button;
    std::string_view drop_hint;
    std::string_view open_files_button;
    std::string_view merge_button;
    std::string_view split_heading;
    std::string_view open_pdf_button;
    std::string_view loaded_pages;
    std::string_view select_pages_heading;
    std::string_view select_pages_hint;
    std::string_view manage_ranges_heading;
    std::string_view file_label;
    std::string_view add_range_button;
    std::string_view split_button;
    std::string_view convert_heading;
    std::string_view convert_description;
    std::string_view convert_open_button;
    std::string_view target_format_label;
    std::string_view format_text;
    std::string_view format_word;
    std::string_view format_excel;
    std::string_view convert_button;
    std::string_view create_heading;
    std::string_view create_description;
    std::string_view add_files_button;
    std::string_view create_button;
    std::string_view organize_heading;
    std::string_view organize_description;
    std::string_view organize_save_button;
    std::string_view drag_pages_hint;
    std::string_view settings_title;
    std::string_view language_label;
    std::string_view theme_label;
    std::string_view theme_light;
    std::string_view theme_dark;
    std::string_view theme_system;
    std::string_view default_output_dir_label;
    std::string_view not_set;
    std::string_view save_close_button;
    std::string_view about_title;
    std::string_view error_label;
    std::string_view guide_heading;
    std::string_view guide_welcome;
    std::string_view guide_merge_title;
    std::string_view guide_merge_steps;
    std::string_view guide_split_title;
    std::string_view guide_split_steps;
    std::string_view guide_convert_title;
    std::string_view guide_convert_steps;
    std::string_view guide_create_title;
    std::string_view guide_create_steps;
    std::string_view guide_organize_title;
    std::string_view guide_organize_steps;
    // Settings window: shown with the reason when the settings file could not be written.
    std::string_view settings_save_failed;
    // Split: the question before files of the output names are replaced, and its two answers.
    std::string_view overwrite_question;
    std::string_view replace_button;
    std::string_view cancel_button;
};

inline constexpr std::size_t ui_text_key_count = 67;

// One column per Language, in Language value order.
extern const std::array<UiTexts, language_count> ui_text_table;

// The texts of `language`; constant time, allocates nothing.
const UiTexts& ui_texts(Language language);

}  // namespace trovik::app
