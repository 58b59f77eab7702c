#pragma once
// The window icon from a PNG image held in memory.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/window_shell.hpp"

namespace trovik::platform {

// 8-bit RGBA pixels of the PNG (an image without alpha gets alpha 255), or nullopt when the
// bytes are not a PNG that decodes.
std::optional<WindowIcon> decode_window_icon(std::span<const std::uint8_t> png);

}  // namespace trovik::platform
