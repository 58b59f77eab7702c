#pragma once
// Pictures for the pages that Create makes. A JPEG file is checked by a cheap decode and kept as
// its own bytes (a PDF reader decodes it itself). A PNG whose samples a PDF can take as they are
// keeps its compressed data; any other PNG, GIF and BMP is decoded and its samples compressed
// with Flate, row by row where the format allows, transparency going into a separate mask.
// Sizes and data are checked against the limits of formats/limits.hpp before any buffer is made.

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
    // The EXIF orientation, 1 (as stored) to 8.
    int orientation = 1;
    std::string bytes;  // the whole file, as read
};

// Samples compressed with Flate, rows from the top.
struct FlatePicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 1 (grey) or 3 (RGB) colour components; with a palette, 1 index into it.
    int components = 3;
    int bits_per_component = 8;
    // R G B for each palette entry; empty without a palette.
    std::string palette;
    // The data carry PNG row filters (a PDF's /Predictor 15).
    bool png_predictors = false;
    std::string samples;
    // Flate-compressed 8-bit opacity of each pixel; empty when every pixel is opaque.
    std::string alpha;
};

using Picture = std::variant<JpegPicture, FlatePicture>;

// Reads and decodes the file as the given type; a JPEG type gives a JpegPicture, the others a
// FlatePicture. Content of another type than `type` is an error, whatever the decoder could
// read, and so is a file shorter than its header says. Errors are texts that name the file.
std::expected<Picture, std::string> decode_picture(const std::filesystem::path& path, PictureType type);
// The same on bytes already read; `name` is the file name the messages use.
std::expected<Picture, std::string> decode_picture_bytes(std::string bytes, PictureType type, std::string_view name);

// The orientation (1 to 8) of an EXIF block as an APP1 marker holds it ("Exif\0\0" and a TIFF
// structure); 1 when it names none.
int exif_orientation(std::string_view app1);

}  // namespace trovik::formats
