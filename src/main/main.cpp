// Start-up: one instance at a time, then the main window until the user closes it.

#include <clocale>
#include <cstdio>
#include <memory>

#include "main/icon_data.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_icon.hpp"
#include "platform/window_shell.hpp"

namespace trovik::app {
std::unique_ptr<platform::ShellApp> create_app_state(const platform::CreationContext& context);
}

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
    options.icon = trovik::platform::decode_window_icon(trovik::main::icon_png());

    auto result = trovik::platform::run_window_shell("Trovik", options, &trovik::app::create_app_state);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return exit_shell_failed;
    }
    return 0;
}
