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
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <stb_image.h>
#include <zlib.h>

#include "formats/limits.hpp"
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

using Failure = std::unexpected<std::string>;

std::string_view type_name(PictureType type) {
    switch (type) {
        case PictureType::Jpeg: return "JPEG";
        case PictureType::Png: return "PNG";
        case PictureType::Gif: return "GIF";
        case PictureType::Bmp: return "BMP";
    }
    return "";
}

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) { return bytes.starts_with(prefix); }

// The decoders go by content and would read any format they know: the extension decides.
bool has_signature(std::string_view bytes, PictureType type) {
    using namespace std::string_view_literals;
    switch (type) {
        case PictureType::Jpeg: return starts_with_bytes(bytes, "\xFF\xD8\xFF"sv);
        case PictureType::Png: return starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n"sv);
        case PictureType::Gif: return starts_with_bytes(bytes, "GIF87a"sv) || starts_with_bytes(bytes, "GIF89a"sv);
        case PictureType::Bmp: return starts_with_bytes(bytes, "BM"sv);
    }
    return false;
}

std::uint32_t big_endian32(std::string_view bytes, std::size_t at) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = count - 1; k >= 0; --k) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    }
    return value;
}

Failure damaged(std::string_view name, std::string_view why) {
    return Failure(fmt::format("Cannot decode picture {}: {}", name, why));
}

Failure too_large(std::string_view name, std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
    return Failure(fmt::format("Cannot decode picture {}: {} x {} pixels are more than the {} million a picture may have",
                               name, width, height, limit / 1'000'000));
}

// Flate compression fed in pieces, so no picture is held uncompressed.
class Deflater {
public:
    Deflater() { ok_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&stream_); }

    void add(const unsigned char* data, std::size_t size) { run(data, size, Z_NO_FLUSH); }
    std::expected<std::string, std::string> finish() {
        run(nullptr, 0, Z_FINISH);
        if (!ok_) return Failure(std::string("the compression of its samples failed"));
        return std::move(out_);
    }

private:
    void run(const unsigned char* data, std::size_t size, int flush) {
        if (!ok_) return;
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        unsigned char buffer[64 * 1024];
        int status = Z_OK;
        do {
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            status = deflate(&stream_, flush);
            if (status == Z_STREAM_ERROR) {
                ok_ = false;
                return;
            }
            out_.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream_.avail_out);
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }

    z_stream stream_{};
    bool ok_ = false;
    std::string out_;
};

// Colour and opacity of decoded rows, each compressed as it comes.
class SampleSink {
public:
    explicit SampleSink(int colour_components) : components_(colour_components) {}

    // One row of `width` pixels of `components_` colour samples, then alpha when `with_alpha`.
    void row(const unsigned char* pixels, std::uint32_t width, bool with_alpha) {
        if (!with_alpha) {
            colour_.add(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(components_));
            return;
        }
        colour_row_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(components_));
        alpha_row_.resize(width);
        const std::size_t step = static_cast<std::size_t>(components_) + 1;
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < static_cast<std::size_t>(components_); ++c) {
                colour_row_[x * static_cast<std::size_t>(components_) + c] = pixels[x * step + c];
            }
            alpha_row_[x] = pixels[x * step + static_cast<std::size_t>(components_)];
            if (alpha_row_[x] != 0xFF) transparent_ = true;
        }
        colour_.add(colour_row_.data(), colour_row_.size());
        alpha_.add(alpha_row_.data(), alpha_row_.size());
    }

    std::expected<FlatePicture, std::string> finish(std::uint32_t width, std::uint32_t height) {
        FlatePicture picture;
        picture.width = width;
        picture.height = height;
        picture.components = components_;
        auto colour = colour_.finish();
        if (!colour) return Failure(colour.error());
        picture.samples = std::move(*colour);
        auto alpha = alpha_.finish();
        if (!alpha) return Failure(alpha.error());
        // A mask that hides nothing is left out.
        if (transparent_) picture.alpha = std::move(*alpha);
        return picture;
    }

private:
    int components_;
    Deflater colour_;
    Deflater alpha_;
    std::vector<unsigned char> colour_row_;
    std::vector<unsigned char> alpha_row_;
    bool transparent_ = false;
};

// ---- JPEG through libjpeg, whose fatal errors arrive by longjmp.

struct JpegErrorManager {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool ended_early;
    bool too_many_scans;
};

void jpeg_fail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (damaged data that libjpeg gets past) are not printed; data that end before the
// picture does are noted, since libjpeg would fill the rest in grey.
void jpeg_message(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrorManager*>(info->err)->ended_early = true;
}

// A progressive file with thousands of scans would take minutes over a few bytes each.
void jpeg_progress(j_common_ptr info) {
    if (info->is_decompressor == 0) return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > limits::max_jpeg_scans) {
        auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
        error->too_many_scans = true;
        std::snprintf(error->message, sizeof error->message, "it has more than %d scans", limits::max_jpeg_scans);
        std::longjmp(error->jump, 1);
    }
}

struct JpegHeader {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    J_COLOR_SPACE colour_space = JCS_UNKNOWN;
    bool adobe_marker = false;
    int orientation = 1;
    bool too_large = false;
    bool ended_early = false;
};

// The file with the entropy-coded data of its scans left out and every other byte kept, in
// order: libjpeg then reads and checks the whole structure (the frame, every table, the header
// of every scan, their number, the end) as it would the file, without decoding a block. Scan
// data that run to the end of the file leave the skeleton without an end, which libjpeg
// reports as a file cut short.
std::string jpeg_skeleton(std::string_view bytes) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const std::size_t size = bytes.size();
    std::string skeleton;
    std::size_t at = 0;
    while (at < size) {
        // Stray bytes between segments stay: libjpeg passes over them as it would.
        if (byte(at) != 0xFF) {
            const std::size_t next = std::min(bytes.find('\xFF', at), size);
            skeleton.append(bytes.substr(at, next - at));
            at = next;
            continue;
        }
        std::size_t code_at = at + 1;
        while (code_at < size && byte(code_at) == 0xFF) ++code_at;
        if (code_at == size) break;
        const unsigned char code = byte(code_at);
        std::size_t end = code_at + 1;
        const bool lone = code == 0 || code == 0x01 || (code >= 0xD0 && code <= 0xD8);
        if (code == 0xD9 || lone) {
            skeleton.append(bytes.substr(at, end - at));
            if (code == 0xD9) return skeleton;  // EOI: libjpeg reads no further
            at = end;
            continue;
        }
        // A segment with a length, copied as libjpeg reads it: a length below two covers the
        // length bytes alone, one past the end of the file leaves the skeleton cut short there.
        std::size_t length = 2;
        if (end + 2 <= size) length = std::max<std::size_t>(2, (static_cast<std::size_t>(byte(end)) << 8) | byte(end + 1));
        end = std::min(end + length, size);
        skeleton.append(bytes.substr(at, end - at));
        at = end;
        if (code != 0xDA) continue;
        // The scan's data: up to the first marker that is neither a stuffed 0xFF nor a restart.
        for (;;) {
            const std::size_t mark = bytes.find('\xFF', at);
            if (mark == std::string_view::npos) return skeleton;
            std::size_t next = mark + 1;
            while (next < size && byte(next) == 0xFF) ++next;
            if (next == size) return skeleton;
            if (byte(next) != 0 && (byte(next) < 0xD0 || byte(next) > 0xD7)) {
                at = mark;
                break;
            }
            at = next + 1;
        }
    }
    return skeleton;
}

// libjpeg reads the skeleton of the file as far as a decoder would, without the cost of
// decoding. Only trivially destructible objects live in this frame: the longjmp skips
// destructors.
bool check_jpeg_data(const unsigned char* data, unsigned long size, JpegHeader& header, char (&message)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.emit_message = jpeg_message;
    error.progress.progress_monitor = jpeg_progress;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::memcpy(message, error.message, sizeof message);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = limits::max_jpeg_memory_bytes;
    info.progress = &error.progress;
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    header.width = info.image_width;
    header.height = info.image_height;
    header.components = info.num_components;
    header.colour_space = info.jpeg_color_space;
    header.adobe_marker = info.saw_Adobe_marker != 0;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        const int orientation = exif_orientation(
            std::string_view(reinterpret_cast<const char*>(marker->data), marker->data_length));
        if (orientation != 1) {
            header.orientation = orientation;
            break;
        }
    }
    if (static_cast<std::uint64_t>(info.image_width) * info.image_height > limits::max_streamed_picture_pixels) {
        header.too_large = true;
        jpeg_destroy_decompress(&info);
        return true;
    }
    // The working memory a decoder of the whole picture would take, within the limit.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    // A file of several scans is read to its end here; one of a single scan is at its end as
    // soon as its first block is asked for, since the skeleton holds no data of it.
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    if (info.output_height > 0) jpeg_read_scanlines(&info, row, 1);
    header.ended_early = error.ended_early;
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::expected<Picture, std::string> decode_jpeg(std::string bytes, std::string_view name) {
    if (bytes.size() > ULONG_MAX) return damaged(name, "the file is too large");
    JpegHeader header;
    char message[JMSG_LENGTH_MAX] = {};
    const std::string skeleton = jpeg_skeleton(bytes);
    if (!check_jpeg_data(reinterpret_cast<const unsigned char*>(skeleton.data()), static_cast<unsigned long>(skeleton.size()),
                         header, message)) {
        return damaged(name, message);
    }
    if (header.too_large) return too_large(name, header.width, header.height, limits::max_streamed_picture_pixels);
    if (header.ended_early) return damaged(name, "the file ends before the picture does");
    JpegPicture picture;
    picture.width = header.width;
    picture.height = header.height;
    picture.orientation = header.orientation;
    if (header.components == 1 && header.colour_space == JCS_GRAYSCALE) {
        picture.colour = JpegColour::Grey;
    } else if (header.components == 3 && (header.colour_space == JCS_YCbCr || header.colour_space == JCS_RGB)) {
        picture.colour = JpegColour::Rgb;
    } else if (header.components == 4 && (header.colour_space == JCS_CMYK || header.colour_space == JCS_YCCK)) {
        picture.colour = JpegColour::Cmyk;
        picture.inverted_cmyk = header.adobe_marker;
    } else {
        return damaged(name, fmt::format("JPEG data with {} colour components are not supported", header.components));
    }
    picture.bytes = std::move(bytes);
    return picture;
}

// ---- PNG: kept as compressed when a PDF can take its samples, else decoded by libpng.

struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
    bool transparency = false;  // a tRNS chunk
    std::string palette;
    std::string data;  // the IDAT chunks joined
    bool complete = false;  // IEND reached
};

// The chunks; the lengths they state are checked against the bytes there are.
std::expected<PngInfo, std::string> read_png_chunks(std::string_view bytes, std::string_view name) {
    PngInfo png;
    std::size_t at = 8;
    bool header = false;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = big_endian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (length > bytes.size() - at - 12) return damaged(name, "the file is shorter than its chunks say");
        const std::string_view body = bytes.substr(at + 8, length);
        at += 12 + static_cast<std::size_t>(length);
        if (type == "IHDR") {
            if (length < 13) return damaged(name, "its header is cut short");
            png.width = big_endian32(body, 0);
            png.height = big_endian32(body, 4);
            png.bit_depth = static_cast<unsigned char>(body[8]);
            png.colour_type = static_cast<unsigned char>(body[9]);
            png.interlace = static_cast<unsigned char>(body[12]);
            header = true;
        } else if (type == "PLTE") {
            png.palette = std::string(body);
        } else if (type == "tRNS") {
            png.transparency = true;
        } else if (type == "IDAT") {
            png.data.append(body);
        } else if (type == "IEND") {
            png.complete = true;
            break;
        }
    }
    if (!header) return damaged(name, "it has no header");
    if (png.width == 0 || png.height == 0) return damaged(name, "it has no pixels");
    if (static_cast<std::uint64_t>(png.width) * png.height > limits::max_streamed_picture_pixels) {
        return too_large(name, png.width, png.height, limits::max_streamed_picture_pixels);
    }
    return png;
}

int png_channels(int colour_type) {
    switch (colour_type) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
    }
}

// Inflates the data to see that they hold exactly the rows the header promises, each with a
// known filter; nothing of it is kept.
bool png_data_complete(const PngInfo& png) {
    const std::uint64_t row_bytes =
        (static_cast<std::uint64_t>(png.width) * static_cast<std::uint64_t>(png_channels(png.colour_type)) *
             static_cast<std::uint64_t>(png.bit_depth) + 7) / 8 + 1;
    const std::uint64_t expected = row_bytes * png.height;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.data.data()));
    stream.avail_in = static_cast<uInt>(png.data.size());
    std::uint64_t produced = 0;
    unsigned char buffer[64 * 1024];
    int status = Z_OK;
    bool filters_ok = true;
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = sizeof buffer - stream.avail_out;
        // The filter byte of every row that starts in this piece.
        std::uint64_t next_row = (produced + row_bytes - 1) / row_bytes * row_bytes;
        for (; next_row < produced + got; next_row += row_bytes) {
            if (buffer[next_row - produced] > 4) filters_ok = false;
        }
        produced += got;
        if (produced > expected || !filters_ok) break;
        if (status == Z_BUF_ERROR && got > 0) status = Z_OK;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && produced == expected && filters_ok;
}

struct PngReadState {
    std::string_view bytes;
    std::size_t at = 0;
    char message[200] = {};
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > state->bytes.size() - state->at) {
        png_error(png, "the file ends before the picture does");
    }
    std::memcpy(out, state->bytes.data() + state->at, length);
    state->at += length;
}

void png_fail(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// Decodes to 8-bit grey or RGB with alpha where the file has any, row by row for a
// progressive file and whole (bounded like GIF and BMP) for an interlaced one. Only trivially
// destructible objects live in this frame besides what the caller owns: png_longjmp skips
// destructors.
bool decode_png_rows(PngReadState& state, SampleSink*& sink, std::vector<unsigned char>& row,
                     std::vector<unsigned char>& whole, std::vector<png_bytep>& rows, std::uint32_t& width, std::uint32_t& height, bool& alpha,
                     int& colour_components, std::uint64_t whole_limit, bool& too_large_whole,
                     std::unique_ptr<SampleSink>& sink_owner) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, png_fail, png_quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, png_read_bytes);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_set_scale_16(png);
    png_set_packing(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    alpha = channels == 2 || channels == 4;
    colour_components = alpha ? channels - 1 : channels;
    sink_owner = std::make_unique<SampleSink>(colour_components);
    sink = sink_owner.get();
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    if (passes == 1) {
        row.resize(row_bytes);
        for (std::uint32_t y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            sink->row(row.data(), width, alpha);
        }
    } else {
        if (static_cast<std::uint64_t>(width) * height > whole_limit) {
            too_large_whole = true;
            png_destroy_read_struct(&png, &info, nullptr);
            return true;
        }
        whole.resize(row_bytes * height);
        rows.resize(height);
        for (std::uint32_t y = 0; y < height; ++y) rows[y] = whole.data() + row_bytes * y;
        png_read_image(png, rows.data());
        for (std::uint32_t y = 0; y < height; ++y) sink->row(rows[y], width, alpha);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::expected<Picture, std::string> decode_png(const std::string& bytes, std::string_view name) {
    auto png = read_png_chunks(bytes, name);
    if (!png) return Failure(png.error());
    const bool plain_samples = png->interlace == 0 && png->bit_depth <= 8 && !png->transparency &&
                               (png->colour_type == 0 || png->colour_type == 2 ||
                                (png->colour_type == 3 && !png->palette.empty() && png->palette.size() % 3 == 0));
    if (plain_samples) {
        // The compressed rows are what a PDF's Flate filter with PNG predictors reads.
        if (!png->complete || !png_data_complete(*png)) return damaged(name, "its picture data are damaged or cut short");
        FlatePicture picture;
        picture.width = png->width;
        picture.height = png->height;
        picture.components = png->colour_type == 2 ? 3 : 1;
        picture.bits_per_component = png->bit_depth;
        picture.png_predictors = true;
        if (png->colour_type == 3) picture.palette = std::move(png->palette);
        picture.samples = std::move(png->data);
        return picture;
    }
    PngReadState state;
    state.bytes = bytes;
    SampleSink* sink = nullptr;
    std::unique_ptr<SampleSink> sink_owner;
    std::vector<unsigned char> row;
    std::vector<unsigned char> whole;
    std::vector<png_bytep> rows;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;
    int components = 3;
    bool too_large_whole = false;
    if (!decode_png_rows(state, sink, row, whole, rows, width, height, alpha, components, limits::max_decoded_picture_pixels,
                         too_large_whole, sink_owner)) {
        return damaged(name, state.message[0] != '\0' ? state.message : "its picture data are damaged");
    }
    if (too_large_whole) return too_large(name, width, height, limits::max_decoded_picture_pixels);
    auto picture = sink->finish(width, height);
    if (!picture) return damaged(name, picture.error());
    return std::move(*picture);
}

// ---- GIF and BMP through stb_image, after their headers are checked.

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// What the header promises against what the file holds, before stb_image makes its buffer.
std::expected<void, std::string> check_header(std::string_view bytes, PictureType type, std::string_view name) {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (type == PictureType::Gif) {
        if (bytes.size() < 13) return damaged(name, "the file is shorter than its header");
        width = little_endian(bytes, 6, 2);
        height = little_endian(bytes, 8, 2);
        if (width * height > limits::max_decoded_picture_pixels) {
            return too_large(name, width, height, limits::max_decoded_picture_pixels);
        }
        // Each LZW code takes at least three bits and stands for at most 4,096 pixels.
        if (width * height > static_cast<std::uint64_t>(bytes.size()) * 8 / 3 * 4096) {
            return damaged(name, "the file is too short for the pixels its header promises");
        }
        return {};
    }
    // BMP: file header, then the info header whose size tells its kind.
    if (bytes.size() < 26) return damaged(name, "the file is shorter than its header");
    const std::uint32_t data_offset = little_endian(bytes, 10, 4);
    const std::uint32_t info_size = little_endian(bytes, 14, 4);
    int bits = 0;
    std::uint32_t compression = 0;
    if (info_size == 12) {
        width = little_endian(bytes, 18, 2);
        height = little_endian(bytes, 20, 2);
        bits = static_cast<int>(little_endian(bytes, 24, 2));
    } else {
        if (bytes.size() < 34) return damaged(name, "the file is shorter than its header");
        const auto signed_width = static_cast<std::int32_t>(little_endian(bytes, 18, 4));
        const auto signed_height = static_cast<std::int32_t>(little_endian(bytes, 22, 4));
        width = static_cast<std::uint64_t>(signed_width < 0 ? -static_cast<std::int64_t>(signed_width) : signed_width);
        height = static_cast<std::uint64_t>(signed_height < 0 ? -static_cast<std::int64_t>(signed_height) : signed_height);
        bits = static_cast<int>(little_endian(bytes, 28, 2));
        compression = little_endian(bytes, 30, 4);
    }
    if (width * height > limits::max_decoded_picture_pixels) {
        return too_large(name, width, height, limits::max_decoded_picture_pixels);
    }
    // Uncompressed rows (also with bit fields) have a known size, padded to four bytes.
    if ((compression == 0 || compression == 3 || compression == 6) && bits > 0) {
        const std::uint64_t row_bytes = (width * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
        if (data_offset > bytes.size() || row_bytes * height > bytes.size() - data_offset) {
            return damaged(name, "the file is shorter than its header says");
        }
    }
    return {};
}

std::expected<Picture, std::string> decode_whole(const std::string& bytes, PictureType type, std::string_view name) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return damaged(name, "the file is too large");
    if (auto checked = check_header(bytes, type, name); !checked) return Failure(checked.error());
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                                    static_cast<int>(bytes.size()), &width, &height,
                                                                    &channels, 4));
    if (!pixels) {
        // stb_image's own reasons are terse codes, some made of the file's bytes.
        return damaged(name, "the picture data are damaged or of a kind that cannot be read");
    }
    SampleSink sink(3);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) sink.row(pixels.get() + row_bytes * static_cast<std::size_t>(y), static_cast<std::uint32_t>(width), true);
    pixels.reset();
    auto picture = sink.finish(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!picture) return damaged(name, picture.error());
    return std::move(*picture);
}

}  // namespace

int exif_orientation(std::string_view app1) {
    using namespace std::string_view_literals;
    if (!app1.starts_with("Exif\0\0"sv)) return 1;
    const std::string_view tiff = app1.substr(6);
    if (tiff.size() < 8) return 1;
    const bool little = tiff.starts_with("II");
    if (!little && !tiff.starts_with("MM")) return 1;
    const auto read = [&](std::size_t at, int count) -> std::uint32_t {
        if (at > tiff.size() || static_cast<std::size_t>(count) > tiff.size() - at) return 0;
        if (little) return little_endian(tiff, at, count);
        std::uint32_t value = 0;
        for (int k = 0; k < count; ++k) value = (value << 8) | static_cast<unsigned char>(tiff[at + static_cast<std::size_t>(k)]);
        return value;
    };
    const std::uint32_t ifd = read(4, 4);
    if (ifd < 8 || ifd > tiff.size() - 2) return 1;
    const std::uint32_t entries = read(ifd, 2);
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::size_t entry = ifd + 2 + static_cast<std::size_t>(k) * 12;
        if (entry + 12 > tiff.size()) break;
        if (read(entry, 2) != 0x0112) continue;
        // A SHORT stands in the first two bytes of the value field.
        const std::uint32_t value = read(entry, 2) == 0x0112 && read(entry + 2, 2) == 3 ? read(entry + 8, 2) : 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

std::expected<Picture, std::string> decode_picture_bytes(std::string bytes, PictureType type, std::string_view name) {
    if (!has_signature(bytes, type)) return Failure(fmt::format("{} is not a {} picture", name, type_name(type)));
    switch (type) {
        case PictureType::Jpeg: return decode_jpeg(std::move(bytes), name);
        case PictureType::Png: return decode_png(bytes, name);
        case PictureType::Gif:
        case PictureType::Bmp: return decode_whole(bytes, type, name);
    }
    return Failure(std::string("unknown picture type"));
}

std::expected<Picture, std::string> decode_picture(const std::filesystem::path& path, PictureType type) {
    auto bytes = platform::read_file(path);
    if (!bytes) return Failure(fmt::format("Cannot read picture {}: {}", platform::display_path(path), bytes.error()));
    return decode_picture_bytes(std::move(*bytes), type, platform::display_path(path));
}

}  // namespace trovik::formats
