#pragma once

#include <cstdint>
#include <span>

namespace trovik::main {

// The PNG of the window icon, stored in the executable.
std::span<const std::uint8_t> icon_png();

}  // namespace trovik::main
