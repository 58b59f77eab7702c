#pragma once
// The little of the X11 window system the shell needs beyond GLFW (kept apart: Xlib's macros
// clash with ordinary names).

#include <cstdint>

struct GLFWwindow;

namespace trovik::platform {

// The window's X11 id, which dialogs are made transient for.
std::uintptr_t native_window_handle(GLFWwindow* window);

// A round trip to the X server: afterwards every event it sent the window before is queued.
void sync_with_window_system(GLFWwindow* window);

}  // namespace trovik::platform
