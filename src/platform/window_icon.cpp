/*
 * Decodes PNG bytes into a WindowIcon. The bytes must start with the PNG signature. The image
 * decoder is asked for four channels, so every result is 8-bit RGBA whatever the source had, and
 * its buffer is copied into the icon and then freed.
 */
#include "platform/window_icon.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

#include <stb_image.h>

namespace trovik::platform {

std::optional<WindowIcon> decode_window_icon(std::span<const std::uint8_t> png) {
    // The decoder goes by content and would take any picture format it knows.
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The decoder takes its length as an int, so longer input is turned away.
    if (png.size() < signature.size() || png.size() > static_cast<std::size_t>(INT_MAX) ||
        !std::equal(signature.begin(), signature.end(), png.begin())) {
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height,
                                            &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    WindowIcon icon;
    icon.width = static_cast<std::uint32_t>(width);
    icon.height = static_cast<std::uint32_t>(height);
    // Four bytes a pixel, because four channels were requested.
    std::size_t bytes = static_cast<std::size_t>(icon.width) * icon.height * 4;
    icon.rgba.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    return icon;
}

}  // namespace trovik::platform
