#pragma once
// Pictures for the pages that Create makes: a JPEG file is checked by decoding it and kept as
// its own bytes (a PDF reader decodes it itself); PNG, GIF and BMP are decoded to 8-bit RGB.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trovik::formats {

enum class PictureType : std::uint8_t { Jpeg, Png, Gif, Bmp };

// The type a lower-case extension names ("jpg", "jpeg", "png", "gif", "bmp"), or none.
std::optional<PictureType> picture_type_for_extension(std::string_view lower_extension);

// How the colour components of a JPEG's data are to be read.
enum class JpegColour : std::uint8_t { Grey, Rgb, Cmyk };

struct JpegPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    JpegColour colour = JpegColour::Rgb;
    // CMYK data written with an Adobe marker holds inverted values (0 is full ink).
    bool inverted_cmyk = false;
    std::string bytes;  // the whole file, as read
};

struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width x height x 3 bytes, rows from the top, R G B per pixel; alpha is dropped, 16-bit
    // samples are cut to 8 bits, grey and palettes are expanded.
    std::string samples;
};

using Picture = std::variant<JpegPicture, RgbPicture>;

// Reads and decodes the file as the given type; a JPEG type gives a JpegPicture, the others an
// RgbPicture. Content of another type than `type` is an error, whatever the decoder could
// read. Errors are texts that name the file.
std::expected<Picture, std::string> decode_picture(const std::filesystem::path& path, PictureType type);

}  // namespace trovik::formats
