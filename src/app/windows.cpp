#include "app/windows.hpp"

namespace trovik::app {

// The window contents come here.
void about_window_body(bool& /*close*/) {}
void settings_window_body(const UiTexts& /*texts*/, Config& /*config*/, bool& /*close*/) {}
void guide_window_body(const UiTexts& /*texts*/) {}

}  // namespace trovik::app
