#pragma once
// The Create mode's run button.

#include <string_view>

#include "app/app_state.hpp"

namespace trovik::app {

// Enabled from one file on. A click asks for the output in a save dialog, starting in the
// default output folder when one is set (cancel: nothing changes), creates the PDF from
// create_files and replaces create_status; the list stays as it is.
void create_action(AppState& state, std::string_view label);

}  // namespace trovik::app
