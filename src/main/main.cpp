// Start-up: one instance at a time, then the main window until the user closes it.

#include <clocale>
#include <cstdio>

#include <imgui.h>

#include "app/app_state.hpp"
#include "main/icon_data.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_icon.hpp"
#include "platform/window_shell.hpp"
#include "ui/fonts.hpp"

namespace {

constexpr int exit_guard_failed = 101;
constexpr int exit_shell_failed = 1;

}  // namespace

int main() {
    // First, so that a second start ends before anything else happens.
    auto guard = trovik::platform::acquire_single_instance("trovik_app_mutex");
    if (!guard) {
        std::fprintf(stderr, "%s\n", guard.error().c_str());
        return exit_guard_failed;
    }
    if (!guard->has_value()) return 0;  // another instance runs; it is not told

    std::setlocale(LC_ALL, "C.UTF-8");

    trovik::platform::WindowOptions options;
    options.title = "Trovik - PDF Tools";
    options.inner_width = 900.0f;
    options.inner_height = 700.0f;
    // Decoded and handed to the window system once the first frame shows: a large icon costs
    // more than the rest of the start-up.
    options.load_icon = [] { return trovik::platform::decode_window_icon(trovik::main::icon_png()); };
    options.refresh_fonts = &trovik::ui::refresh_fonts;
    // The fonts are built into this atlas when the window installs them, before its first frame.
    static ImFontAtlas atlas;
    trovik::ui::prepare_fonts(atlas, trovik::app::interface_texts());
    options.font_atlas = &atlas;

    auto result = trovik::platform::run_window_shell("Trovik", options, &trovik::app::create_app_state);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return exit_shell_failed;
    }
    return 0;
}
