/*
 * Reaches the X11 objects behind a GLFW window: its window id as an integer handle (0 for none),
 * and a round trip that flushes pending requests.
 */
#include "platform/window_shell_x11.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace trovik::platform {

std::uintptr_t native_window_handle(GLFWwindow* window) {
    return window != nullptr ? static_cast<std::uintptr_t>(glfwGetX11Window(window)) : 0;
}

void sync_with_window_system(GLFWwindow* window) {
    if (window == nullptr) return;
    if (Display* display = glfwGetX11Display()) XSync(display, False);
}

}  // namespace trovik::platform
