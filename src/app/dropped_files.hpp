#pragma once
// Files dropped on the main window become inputs of the current mode.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/ui_texts.hpp"

namespace trovik::app {

// Takes the frame's drops (ui::dropped_files) before the central panel is drawn: PDFs (by an
// extension of exactly "pdf") in every mode, any file in Create.
void handle_dropped_files(AppState& state, const UiTexts& texts);

// `text` with every "{}" replaced by `count` in decimal (the loaded_pages status line).
std::string fill_page_count(std::string_view text, std::uint64_t count);

}  // namespace trovik::app
