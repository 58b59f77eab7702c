#pragma once
// The Merge mode's run button.

#include <string_view>

#include "app/app_state.hpp"

namespace trovik::app {

// Enabled from two files on. A click asks for the output in a save dialog (cancel: nothing
// changes), merges merge_files into it and replaces merge_status; the list stays as it is.
void merge_action(AppState& state, std::string_view label);

}  // namespace trovik::app
