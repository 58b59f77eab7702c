#include "platform/x_display.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gdk/gdk.h>

namespace trovik::test {

bool hold_x_display() {
    static const bool held = [] {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') return false;
        // The server may be in the middle of a reset left by an earlier client.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (gdk_display_open(name) != nullptr) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }();
    return held;
}

}  // namespace trovik::test
