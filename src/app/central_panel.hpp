#pragma once
// The content of the main window: header row, mode tabs and the panel of the current mode.

#include "app/app_state.hpp"
#include "app/ui_texts.hpp"

namespace trovik::app {

// Drawn once per frame by AppState::update inside the facade's central panel.
void central_panel(AppState& state, const UiTexts& texts);

}  // namespace trovik::app
