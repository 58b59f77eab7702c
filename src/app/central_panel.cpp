#include "app/central_panel.hpp"

namespace trovik::app {

// The header, the tabs and the mode panels come here.
void central_panel(AppState& /*state*/, const UiTexts& /*texts*/) {}

}  // namespace trovik::app
