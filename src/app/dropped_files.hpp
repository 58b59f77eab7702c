#pragma once
// Files dropped on the main window become inputs of the current mode.

#include "app/app_state.hpp"
#include "app/ui_texts.hpp"

namespace trovik::app {

// Takes the frame's drops (ui::dropped_files) before the central panel is drawn: PDFs (by an
// extension of exactly "pdf") in every mode, any file in Create.
void handle_dropped_files(AppState& state, const UiTexts& texts);

}  // namespace trovik::app
