#include "formats/pictures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <stb_image.h>

#include "platform/files.hpp"

namespace trovik::formats {

std::optional<PictureType> picture_type_for_extension(std::string_view lower_extension) {
    if (lower_extension == "jpg" || lower_extension == "jpeg") return PictureType::Jpeg;
    if (lower_extension == "png") return PictureType::Png;
    if (lower_extension == "gif") return PictureType::Gif;
    if (lower_extension == "bmp") return PictureType::Bmp;
    return std::nullopt;
}

namespace {

std::string_view type_name(PictureType type) {
    switch (type) {
        case PictureType::Jpeg: return "JPEG";
        case PictureType::Png: return "PNG";
        case PictureType::Gif: return "GIF";
        case PictureType::Bmp: return "BMP";
    }
    return "";
}

bool starts_with_bytes(const std::string& bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The decoders go by content and would read any format they know: the extension decides.
bool has_signature(const std::string& bytes, PictureType type) {
    using namespace std::string_view_literals;
    switch (type) {
        case PictureType::Jpeg: return starts_with_bytes(bytes, "\xFF\xD8\xFF"sv);
        case PictureType::Png: return starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n"sv);
        case PictureType::Gif: return starts_with_bytes(bytes, "GIF87a"sv) || starts_with_bytes(bytes, "GIF89a"sv);
        case PictureType::Bmp: return starts_with_bytes(bytes, "BM"sv);
    }
    return false;
}

// ---- JPEG through libjpeg, whose fatal errors arrive by longjmp.

struct JpegErrorManager {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (damaged data that libjpeg gets past) are not printed.
void jpeg_quiet(j_common_ptr) {}

struct JpegHeader {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    J_COLOR_SPACE colour_space = JCS_UNKNOWN;
    bool adobe_marker = false;
};

// Decodes every scanline, so damaged data is found here rather than in a reader of the PDF.
// Only trivially destructible objects live in this frame: the longjmp skips destructors.
bool decode_jpeg_data(const unsigned char* data, unsigned long size, JpegHeader& header,
                      char (&message)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.output_message = jpeg_quiet;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::memcpy(message, error.message, sizeof message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    header.width = info.image_width;
    header.height = info.image_height;
    header.components = info.num_components;
    header.colour_space = info.jpeg_color_space;
    header.adobe_marker = info.saw_Adobe_marker != 0;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height) {
        // A row that libjpeg cannot deliver (suspended input) would loop for ever.
        if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::expected<Picture, std::string> decode_jpeg(const std::filesystem::path& path, std::string bytes) {
    if (bytes.size() > ULONG_MAX) {
        return std::unexpected(fmt::format("Cannot decode picture {}: the file is too large", platform::display_path(path)));
    }
    JpegHeader header;
    char message[JMSG_LENGTH_MAX] = {};
    if (!decode_jpeg_data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()),
                          header, message)) {
        return std::unexpected(fmt::format("Cannot decode picture {}: {}", platform::display_path(path), message));
    }
    JpegPicture picture;
    picture.width = header.width;
    picture.height = header.height;
    if (header.components == 1 && header.colour_space == JCS_GRAYSCALE) {
        picture.colour = JpegColour::Grey;
    } else if (header.components == 3 && (header.colour_space == JCS_YCbCr || header.colour_space == JCS_RGB)) {
        picture.colour = JpegColour::Rgb;
    } else if (header.components == 4 && (header.colour_space == JCS_CMYK || header.colour_space == JCS_YCCK)) {
        picture.colour = JpegColour::Cmyk;
        picture.inverted_cmyk = header.adobe_marker;
    } else {
        return std::unexpected(fmt::format("Cannot decode picture {}: JPEG data with {} colour components are not supported",
                                           platform::display_path(path), header.components));
    }
    picture.bytes = std::move(bytes);
    return picture;
}

// ---- PNG, GIF and BMP through stb_image.

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::expected<Picture, std::string> decode_rgb(const std::filesystem::path& path, const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(fmt::format("Cannot decode picture {}: the file is too large", platform::display_path(path)));
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                                    static_cast<int>(bytes.size()), &width, &height,
                                                                    &channels, 3));
    if (!pixels) {
        // stb_image's own reasons are terse codes, some made of the file's bytes.
        return std::unexpected(fmt::format("Cannot decode picture {}: the picture data are damaged or of a kind "
                                           "that cannot be read",
                                           platform::display_path(path)));
    }
    RgbPicture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height * 3;
    picture.samples.assign(reinterpret_cast<const char*>(pixels.get()), size);
    return picture;
}

}  // namespace

std::expected<Picture, std::string> decode_picture(const std::filesystem::path& path, PictureType type) {
    auto bytes = platform::read_file(path);
    if (!bytes) {
        return std::unexpected(fmt::format("Cannot read picture {}: {}", platform::display_path(path), bytes.error()));
    }
    if (!has_signature(*bytes, type)) {
        return std::unexpected(fmt::format("{} is not a {} picture", platform::display_path(path), type_name(type)));
    }
    if (type == PictureType::Jpeg) return decode_jpeg(path, std::move(*bytes));
    return decode_rgb(path, *bytes);
}

}  // namespace trovik::formats
