#include "app/dropped_files.hpp"

#include "ui/ui.hpp"

namespace trovik::app {

// What each mode does with a drop comes here; for now the drops are taken and left.
void handle_dropped_files(AppState& /*state*/, const UiTexts& /*texts*/) {
    for (const auto& path : ui::dropped_files()) (void)path;
}

}  // namespace trovik::app
