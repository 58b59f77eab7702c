/*
 * Builds image files in memory for tests: PNG and BMP through stb, hand-packed GIFs, JPEGs and
 * PNGs through libjpeg and libpng with chosen colour spaces, depths, interlacing and transparency,
 * and JPEGs with an Exif orientation. Every pixel is one colour, except that oriented JPEGs split
 * into a top half and a bottom half. rendered_pixel goes the other way: it renders a PDF page with
 * pdftoppm and reads back one pixel's colour, so tests can check how an embedded picture was
 * drawn.
 */
#include "formats/picture_fixtures.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <stb_image_write.h>

#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {

namespace {

// Repeats the first channels entries of pixel once per pixel, row by row. For example, 2×1 with 3
// channels gives six bytes, r g b r g b.
std::vector<std::uint8_t> filled(int width, int height, int channels, std::array<std::uint8_t, 4> pixel) {
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < channels; ++c) data.push_back(pixel[static_cast<std::size_t>(c)]);
    }
    return data;
}

// Sink for stb's writers: each chunk is appended to the std::string passed as context.
void append_to(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Little-endian: 300 gives the byte 44, then the byte 1.
void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string png_bytes(int width, int height, int channels, std::array<std::uint8_t, 4> pixel) {
    std::string out;
    const auto data = filled(width, height, channels, pixel);
    // Rows are packed tightly, so the stride is width times channels. A zero result from stb is
    // turned into an exception.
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
        // Only entry 1 of the table carries the colour; the pixels below all refer to it.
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
    // Codes are packed least significant bit first, 3 bits each. Whole bytes are moved out as soon
    // as 8 bits are waiting.
    auto emit = [&](unsigned code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            packed += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    // Each pixel costs a clear code and then index 1, which is 6 bits. Code 5, one above the clear
    // code, ends the data. For 2×2 that is 24 + 3 = 27 bits: three full bytes, with the last 3
    // bits flushed into a fourth.
    for (int i = 0; i < width * height; ++i) {
        emit(4);
        emit(1);
    }
    emit(5);
    if (count > 0) packed += static_cast<char>(bits & 0xFF);
    // The data goes out in sub-blocks of at most 255 bytes, each preceded by its length. The zero
    // byte after them ends the data.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += '\x3B';
    return out;
}

std::string libjpeg_bytes(int width, int height, int components, J_COLOR_SPACE colour_space,
                          const std::function<void(jpeg_compress_struct&)>& set_up,
                          const std::function<void(jpeg_compress_struct&)>& started,
                          const std::function<const unsigned char*(int y)>& row) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = colour_space;
    // Defaults come first so that set_up's changes are not overwritten. started runs after
    // jpeg_start_compress, the point where libjpeg accepts extra markers and before any scanline
    // is written.
    jpeg_set_defaults(&info);
    set_up(info);
    jpeg_start_compress(&info, TRUE);
    started(info);
    while (info.next_scanline < info.image_height) {
        // row receives each scanline's index. Its pointer only needs to stay valid until this
        // one-line write returns.
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row(static_cast<int>(info.next_scanline)))};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // jpeg_mem_dest allocated the buffer, so it is copied out before it is freed with free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::string jpeg_bytes(int width, int height, JpegKind kind, std::array<std::uint8_t, 4> pixel) {
    // Grey gives 1 component, Rgb 3, and every other kind 4 as CMYK input.
    const int components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Rgb ? 3 : 4;
    const J_COLOR_SPACE space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Rgb ? JCS_RGB : JCS_CMYK;
    // A single row serves as every scanline.
    const auto row = filled(width, 1, components, pixel);
    return libjpeg_bytes(
        width, height, components, space,
        [&](jpeg_compress_struct& info) {
            // YcckAdobe changes only the stored colour space. CmykPlain leaves out the Adobe
            // marker. All kinds use quality 95.
            if (kind == JpegKind::YcckAdobe) jpeg_set_colorspace(&info, JCS_YCCK);
            if (kind == JpegKind::CmykPlain) info.write_Adobe_marker = FALSE;
            jpeg_set_quality(&info, 95, TRUE);
        },
        [](jpeg_compress_struct&) {}, [&](int) { return row.data(); });
}

namespace {

void png_append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void png_no_flush(png_structp) {}

}  // namespace

std::string libpng_bytes(int width, int height, int colour_type, int bit_depth, std::array<std::uint16_t, 4> sample,
                         bool interlaced, int palette_alpha) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error; the write structures are freed before the exception is
    // thrown.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Entry 0 of the palette takes sample's first three values, and entry 1 is black. A
    // non-negative palette_alpha gives entry 0 that alpha through tRNS. A negative one adds no
    // tRNS, and the 255 below goes unused.
    png_color palette[2] = {{static_cast<png_byte>(sample[0]), static_cast<png_byte>(sample[1]),
                             static_cast<png_byte>(sample[2])},
                            {0, 0, 0}};
    png_byte alpha[1] = {static_cast<png_byte>(palette_alpha < 0 ? 255 : palette_alpha)};
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 2);
        if (palette_alpha >= 0) png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    png_write_info(png, info);
    // Samples per pixel by colour type: grey and palette 1, RGB 3, grey with alpha 2, and any
    // other type 4.
    const int channels = colour_type == 0 || colour_type == 3 ? 1 : colour_type == 2 ? 3 : colour_type == 4 ? 2 : 4;
    std::vector<png_byte> row;
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < channels; ++c) {
            // Palette pixels all use index 0, so every pixel shows sample's colour. At depth 16
            // each value is written high byte first.
            const std::uint16_t value = colour_type == 3 ? 0 : sample[static_cast<std::size_t>(c)];
            if (bit_depth == 16) row.push_back(static_cast<png_byte>(value >> 8));
            row.push_back(static_cast<png_byte>(value & 0xFF));
        }
    }
    // Every row pointer refers to the same buffer, since all rows are identical.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height), row.data());
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string oriented_jpeg_bytes(int width, int height, Rgb top, Rgb bottom, int orientation) {
    // One row buffer is reused: the row callback refills it before libjpeg reads it.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    return libjpeg_bytes(
        width, height, 3, JCS_RGB, [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 95, TRUE); },
        [&](jpeg_compress_struct& info) {
            // Orientation 0 writes no Exif block at all.
            if (orientation == 0) return;
            // Exif, a big-endian TIFF header and one IFD entry: 0x0112 SHORT 1 = orientation.
            std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25);
            // The orientation goes into a single byte, so it must fit there.
            exif += static_cast<char>(orientation);
            exif += std::string("\0\0\0\0\0\0", 6);
            jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                              static_cast<unsigned>(exif.size()));
        },
        [&](int y) {
            // Rows above height/2 take top. With height 5, rows 0 and 1 are top and rows 2 to 4
            // are bottom.
            const Rgb& colour = y < height / 2 ? top : bottom;
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(colour.r);
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(colour.g);
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(colour.b);
            }
            return row.data();
        });
}

// The pixel halfway across and halfway down the page.
Rgb rendered_centre(const std::filesystem::path& pdf, int page) { return rendered_pixel(pdf, page, 0.5, 0.5); }

Rgb rendered_pixel(const std::filesystem::path& pdf, int page, double across, double down) {
    TempDir dir;
    const std::string number = std::to_string(page);
    // Renders only the one page at 20 dpi. -singlefile stops pdftoppm adding a page number to the
    // name, so the output is page.ppm.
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
    // Only 8-bit binary PPM is read; any other header throws.
    if (magic != "P6" || max != 255) throw std::runtime_error("unexpected pdftoppm output");
    // After the maxval, a single whitespace byte separates the header from the pixel data.
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    // The fractions scale to the last index and are truncated. With width 100, 0.5 gives 49.5, so
    // x is 49.
    const auto x = static_cast<std::size_t>(across * (width - 1));
    const auto y = static_cast<std::size_t>(down * (height - 1));
    const auto at = start + (y * static_cast<std::size_t>(width) + x) * 3;
    // at() throws if the computed offset falls beyond the image data.
    auto byte = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(ppm.at(at + k))); };
    return {byte(0), byte(1), byte(2)};
}

}  // namespace trovik::test
