#pragma once
// Pictures written in the tests by real encoders (stb_image_write for PNG and BMP, libjpeg for
// JPEG; GIF by hand, which stb_image_write does not write), and what poppler renders.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <jpeglib.h>

namespace trovik::test {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Every pixel the same; `channels` 1 (grey, from `pixel[0]`), 2 (grey and alpha), 3 or 4 (RGBA).
std::string png_bytes(int width, int height, int channels, std::array<std::uint8_t, 4> pixel);
// 3 or 4 channels.
std::string bmp_bytes(int width, int height, int channels, std::array<std::uint8_t, 4> pixel);
// A GIF87a-style picture of one colour through a two-bit palette.
std::string gif_bytes(int width, int height, Rgb colour);

enum class JpegKind {
    Grey,        // one component
    Rgb,         // three components, YCbCr in the file
    CmykAdobe,   // four components with an Adobe marker: the values are stored inverted
    YcckAdobe,   // four components as YCCK with an Adobe marker, inverted like CmykAdobe
    CmykPlain,   // four components, no marker, values as they are
};
// Written by libjpeg into memory, `height` rows of `components` samples in `colour_space`.
// `set_up` adjusts the parameters after jpeg_set_defaults, `started` writes markers after
// jpeg_start_compress, and `row(y)` gives the samples of row y.
std::string libjpeg_bytes(int width, int height, int components, J_COLOR_SPACE colour_space,
                          const std::function<void(jpeg_compress_struct&)>& set_up,
                          const std::function<void(jpeg_compress_struct&)>& started,
                          const std::function<const unsigned char*(int y)>& row);
// `pixel` holds the component values as the encoder gets them.
std::string jpeg_bytes(int width, int height, JpegKind kind, std::array<std::uint8_t, 4> pixel);

// Written by libpng: every pixel `sample` (16-bit samples when `bit_depth` is 16), colour type
// 0 grey, 2 RGB, 3 a palette whose entry 0 is `sample` (`palette_alpha` its tRNS opacity when not
// negative), 4 grey and alpha, 6 RGBA; optionally interlaced.
std::string libpng_bytes(int width, int height, int colour_type, int bit_depth, std::array<std::uint16_t, 4> sample,
                         bool interlaced = false, int palette_alpha = -1);
// Three-component JPEG whose top half is `top` and bottom half `bottom`, with an EXIF APP1
// marker giving `orientation` (none when 0).
std::string oriented_jpeg_bytes(int width, int height, Rgb top, Rgb bottom, int orientation);

// The pixel at the centre of the page as pdftoppm renders it.
Rgb rendered_centre(const std::filesystem::path& pdf, int page);
// The pixel at a fraction of the page's width and height from its top left corner.
Rgb rendered_pixel(const std::filesystem::path& pdf, int page, double across, double down);

}  // namespace trovik::test
