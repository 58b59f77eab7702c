/*
 * Lists every interface text once, in an X-macro, and expands that list twice: into the
 * string_view members of UiTexts and into ui_text_fields, a constant array pairing each member's
 * spelled name with a pointer to it. Because both come from the same expansion, the array's order
 * and length always match the struct's members. Code can therefore walk all texts of a language
 * generically, as in `texts.*ui_text_fields[i].field`. A language's texts are reached through
 * ui_texts, which picks one column of ui_text_table; that table is only declared here. Adding a
 * text takes one more X(...) line, and the struct and the field array follow from it.
 */
#pragma once
// The interface texts of one language, borrowed every frame from the constant text table.

#include <array>
#include <cstddef>
#include <string_view>

#include "app/config.hpp"

namespace trovik::app {

// Every interface text field, in the order of the table's columns: the struct below, the list
// of its fields and the tests are all made from this one list.
#define TROVIK_UI_TEXT_FIELDS(X)                                                       \
    X(about_hover_text)                                                                \
    X(guide_title)                                                                     \
    X(settings_hover_text)                                                             \
    X(app_title)                                                                       \
    X(tab_merge)                                                                       \
    X(tab_split)                                                                       \
    X(tab_convert)                                                                     \
    X(tab_create)                                                                      \
    X(tab_organize)                                                                    \
    X(merge_heading)                                                                   \
    X(merge_description)                                                               \
    X(remove_button)                                                                   \
    X(drop_hint)                                                                       \
    X(open_files_button)                                                               \
    X(merge_button)                                                                    \
    X(split_heading)                                                                   \
    X(open_pdf_button)                                                                 \
    X(loaded_pages)                                                                    \
    X(select_pages_heading)                                                            \
    X(select_pages_hint)                                                               \
    X(manage_ranges_heading)                                                           \
    X(file_label)                                                                      \
    X(add_range_button)                                                                \
    X(split_button)                                                                    \
    X(convert_heading)                                                                 \
    X(convert_description)                                                             \
    X(convert_open_button)                                                             \
    X(target_format_label)                                                             \
    X(format_text)                                                                     \
    X(format_word)                                                                     \
    X(format_excel)                                                                    \
    X(convert_button)                                                                  \
    X(create_heading)                                                                  \
    X(create_description)                                                              \
    X(add_files_button)                                                                \
    X(create_button)                                                                   \
    X(organize_heading)                                                                \
    X(organize_description)                                                            \
    X(organize_save_button)                                                            \
    X(drag_pages_hint)                                                                 \
    X(settings_title)                                                                  \
    X(language_label)                                                                  \
    X(theme_label)                                                                     \
    X(theme_light)                                                                     \
    X(theme_dark)                                                                      \
    X(theme_system)                                                                    \
    X(default_output_dir_label)                                                        \
    X(not_set)                                                                         \
    X(save_close_button)                                                               \
    X(about_title)                                                                     \
    X(error_label)                                                                     \
    X(guide_heading)                                                                   \
    X(guide_welcome)                                                                   \
    X(guide_merge_title)                                                               \
    X(guide_merge_steps)                                                               \
    X(guide_split_title)                                                               \
    X(guide_split_steps)                                                               \
    X(guide_convert_title)                                                             \
    X(guide_convert_steps)                                                             \
    X(guide_create_title)                                                              \
    X(guide_create_steps)                                                              \
    X(guide_organize_title)                                                            \
    X(guide_organize_steps)                                                            \
    /* Settings: shown with the reason when the settings file could not be written. */ \
    X(settings_save_failed)                                                            \
    /* Split: the question before output files are replaced, and its two answers. */   \
    X(overwrite_question)                                                              \
    X(replace_button)                                                                  \
    X(cancel_button)

// Holds one language's texts as views, one member per list entry, in list order. As an aggregate,
// a brace initialiser fills its members in that same order, so an entry written positionally must
// follow the list. The views own nothing, so the characters they point at must outlive every
// UiTexts that refers to them.
struct UiTexts {
// Expands each X(name) into `std::string_view name;`. The macro is undefined right after use
// because the array below defines the same macro name again with a different expansion.
#define TROVIK_UI_TEXT_FIELD(name) std::string_view name;
    TROVIK_UI_TEXT_FIELDS(TROVIK_UI_TEXT_FIELD)
#undef TROVIK_UI_TEXT_FIELD
};

// A field of UiTexts with its name, so that the whole table can be walked.
struct UiTextField {
    // The member's identifier as written in the list, made by stringising: X(tab_merge) gives
    // "tab_merge", so a text can be named when the table is walked.
    std::string_view name;
    // Pointer to the matching member, so `texts.*field` reads that text from any UiTexts; for
    // tab_merge it is &UiTexts::tab_merge.
    std::string_view UiTexts::*field;
};

// std::to_array takes the element count from the initialiser, so the array has exactly one entry
// per list line and no size has to be kept in step by hand. Each expansion ends in a comma, which
// a braced list also accepts after its final element. The entries come out in list order, the same
// order as the struct's members.
inline constexpr auto ui_text_fields = std::to_array<UiTextField>({
#define TROVIK_UI_TEXT_FIELD(name) {#name, &UiTexts::name},
    TROVIK_UI_TEXT_FIELDS(TROVIK_UI_TEXT_FIELD)
#undef TROVIK_UI_TEXT_FIELD
});

// The number of texts per language, equal to the number of X(...) lines and of UiTexts members. It
// is a constant expression, so it can size arrays or be checked at compile time.
inline constexpr std::size_t ui_text_key_count = ui_text_fields.size();

// One column per Language, in Language value order.
extern const std::array<UiTexts, language_count> ui_text_table;

// The texts of `language`; constant time, allocates nothing.
const UiTexts& ui_texts(Language language);

}  // namespace trovik::app
