#include "formats/picture_fixtures.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <stb_image_write.h>

#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {

namespace {

std::vector<std::uint8_t> filled(int width, int height, int channels, std::array<std::uint8_t, 4> pixel) {
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < channels; ++c) data.push_back(pixel[static_cast<std::size_t>(c)]);
    }
    return data;
}

void append_to(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string png_bytes(int width, int height, int channels, std::array<std::uint8_t, 4> pixel) {
    std::string out;
    const auto data = filled(width, height, channels, pixel);
    if (stbi_write_png_to_func(append_to, &out, width, height, channels, data.data(), width * channels) == 0) {
        throw std::runtime_error("stbi_write_png failed");
    }
    return out;
}

std::string bmp_bytes(int width, int height, int channels, std::array<std::uint8_t, 4> pixel) {
    std::string out;
    const auto data = filled(width, height, channels, pixel);
    if (stbi_write_bmp_to_func(append_to, &out, width, height, channels, data.data()) == 0) {
        throw std::runtime_error("stbi_write_bmp failed");
    }
    return out;
}

std::string gif_bytes(int width, int height, Rgb colour) {
    std::string out = "GIF89a";
    put16(out, width);
    put16(out, height);
    out += '\x91';  // global table of 4 entries
    out += '\0';
    out += '\0';
    for (int entry = 0; entry < 4; ++entry) {
        const bool ours = entry == 1;
        out += static_cast<char>(ours ? colour.r : 0);
        out += static_cast<char>(ours ? colour.g : 0);
        out += static_cast<char>(ours ? colour.b : 0);
    }
    out += '\x2C';
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out += '\0';
    out += '\x02';  // minimum code size: codes are 3 bits while the table never grows
    // A clear code before every pixel keeps the decoder's table from growing.
    std::string packed;
    unsigned bits = 0;
    int count = 0;
    auto emit = [&](unsigned code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            packed += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < width * height; ++i) {
        emit(4);
        emit(1);
    }
    emit(5);
    if (count > 0) packed += static_cast<char>(bits & 0xFF);
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += '\x3B';
    return out;
}

std::string jpeg_bytes(int width, int height, JpegKind kind, std::array<std::uint8_t, 4> pixel) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    switch (kind) {
        case JpegKind::Grey: info.input_components = 1; info.in_color_space = JCS_GRAYSCALE; break;
        case JpegKind::Rgb: info.input_components = 3; info.in_color_space = JCS_RGB; break;
        default: info.input_components = 4; info.in_color_space = JCS_CMYK; break;
    }
    jpeg_set_defaults(&info);
    if (kind == JpegKind::YcckAdobe) jpeg_set_colorspace(&info, JCS_YCCK);
    if (kind == JpegKind::CmykPlain) info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    auto row = filled(width, 1, info.input_components, pixel);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

Rgb rendered_centre(const std::filesystem::path& pdf, int page) {
    TempDir dir;
    const std::string number = std::to_string(page);
    const auto result = run_command({"pdftoppm", "-r", "20", "-f", number, "-l", number, "-singlefile", pdf.string(),
                                     (dir / "page").string()});
    if (result.exit_code != 0) throw std::runtime_error("pdftoppm failed: " + result.output);
    const std::string ppm = read_bytes(dir / "page.ppm");
    std::istringstream header(ppm);
    std::string magic;
    int width = 0;
    int height = 0;
    int max = 0;
    header >> magic >> width >> height >> max;
    if (magic != "P6" || max != 255) throw std::runtime_error("unexpected pdftoppm output");
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const auto at = start + (static_cast<std::size_t>(height / 2) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(width / 2)) * 3;
    auto byte = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(ppm.at(at + k))); };
    return {byte(0), byte(1), byte(2)};
}

}  // namespace trovik::test
