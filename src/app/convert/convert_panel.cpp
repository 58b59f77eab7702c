/*
 * Draws the Convert mode's two input groups and its run button. The groups edit the source path,
 * the status line and the target format through references, and convert_action reads the same
 * fields back from AppState, so the radio chosen when the button is clicked picks the conversion
 * that runs.
 */
#include "app/convert/convert_panel.hpp"

#include <fmt/format.h>

#include "app/status_texts.hpp"
#include "platform/files.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

void convert_input_group(std::optional<std::filesystem::path>& convert_file, StatusLine& convert_status,
                         const ConvertSourceTexts& texts, platform::FileDialogs& dialogs) {
    ui::min_width(400);
    ui::centred_column([&] { convert_input_panel(convert_file, convert_status, texts, dialogs); });
}

void convert_input_panel(std::optional<std::filesystem::path>& convert_file, StatusLine& convert_status,
                         const ConvertSourceTexts& texts, platform::FileDialogs& dialogs) {
    // Without a source only the hint shows; the remove button also clears the status, so a message
    // about the removed file does not stay next to the hint.
    if (!convert_file) {
        ui::label(texts.drop_hint);
    } else {
        ui::label(fmt::format(chosen_file_line, platform::display_file_name(*convert_file)));
        if (ui::button(texts.remove_button)) {
            convert_file.reset();
            convert_status.clear();
        }
    }
    ui::space(10);
    if (ui::button(texts.open_button)) {
        // A cancelled dialog leaves both the source and the status as they were.
        if (auto picked = dialogs.pick_file(pdf_file_filter())) {
            convert_file = std::move(*picked);
            convert_status.clear();
        }
    }
}

void convert_format_group(TargetFormat& target_format, const ConvertFormatTexts& texts) {
    ui::min_width(400);
    ui::left_column([&] { target_format_radios(target_format, texts); });
}

void target_format_radios(TargetFormat& target_format, const ConvertFormatTexts& texts) {
    ui::label(texts.label);
    ui::space(5);
    ui::radio_value(target_format, TargetFormat::Text, texts.text);
    ui::space(5);
    ui::radio_value(target_format, TargetFormat::Word, texts.word);
    ui::space(5);
    ui::radio_value(target_format, TargetFormat::Excel, texts.excel);
}

void convert_action(AppState& state, std::string_view button_text) {
    // The has_value test guards the dereference of convert_file below, apart from how the button
    // treats its enabled flag.
    if (!ui::button(button_text, state.convert_file.has_value()) || !state.convert_file) return;
    pdf::TargetFormat format = state.target_format;
    const auto& info = pdf::target_format_info(format);
    // The filter name, the extension and the suggested name all come from the format's info, the
    // name being "converted." followed by info.extension; unlike Create, no start folder is given.
    auto chosen = state.dialogs->save_file(platform::FileFilter{std::string(info.filter_name), {std::string(info.extension)}},
                                           fmt::format("converted.{}", info.extension), std::nullopt);
    if (!chosen) return;
    auto result = pdf::run_conversion(format, *state.convert_file, *chosen);
    // The path in the success text is the full display path, not only the file name.
    state.convert_status = result ? fmt::format(status::convert_saved, platform::display_path(*chosen))
                                  : fmt::format(status::failed, result.error());
}

}  // namespace trovik::app
