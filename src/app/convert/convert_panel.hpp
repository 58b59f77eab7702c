#pragma once
// The Convert mode: the source box, the format box and the run button below them.

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/app_state.hpp"
#include "pdf/converter.hpp"
#include "platform/file_dialogs.hpp"

namespace trovik::app {

struct ConvertSourceTexts {
    std::string_view remove_button;
    std::string_view drop_hint;
    std::string_view open_button;
};

struct ConvertFormatTexts {
    std::string_view label;
    std::string_view text;
    std::string_view word;
    std::string_view excel;
};

// The content of the first framed group: at least 400 wide, the source box centred in it.
void convert_input_group(std::optional<std::filesystem::path>& convert_file, StatusLine& convert_status,
                         const ConvertSourceTexts& texts, platform::FileDialogs& dialogs);
// The source box: the chosen file (with its remove button) or the drop hint, then the open
// button. Choosing or removing a source empties the status line.
void convert_input_panel(std::optional<std::filesystem::path>& convert_file, StatusLine& convert_status,
                         const ConvertSourceTexts& texts, platform::FileDialogs& dialogs);

// The content of the second framed group: at least 400 wide, the radios at its left edge.
void convert_format_group(TargetFormat& target_format, const ConvertFormatTexts& texts);
// The caption and one radio button per target format.
void target_format_radios(TargetFormat& target_format, const ConvertFormatTexts& texts);

// The run button: enabled while a source is set; on a click it asks for the output in a save
// dialog, runs the chosen conversion inside the crash guard and replaces the status line.
void convert_action(AppState& state, std::string_view button_text);

}  // namespace trovik::app
