/*
 * Tests decoding pictures from files through decode_picture, using pictures written by real
 * encoders in picture_fixtures. Each test writes bytes into a TempDir, decodes them with a chosen
 * PictureType and checks either the variant it gets back or the exact error text. PNG, BMP and GIF
 * results are compared as FlatePicture fields, with their zlib streams inflated here. JPEG results
 * are checked as JpegPicture, whose bytes must equal the file. Damaged or lying headers are built
 * by patching fixture bytes at fixed offsets, so those offsets depend on the fixtures' layouts.
 */
#include "formats/pictures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "formats/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::formats {
namespace {

using test::JpegKind;

// Concatenates `count` copies of one pixel's bytes; for example, repeated("\x01\x02\x03", 6) gives
// the 18 bytes of a 3 x 2 RGB picture.
std::string repeated(std::string_view pixel, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += pixel;
    return out;
}

// Inflates a whole zlib stream in 4096-byte steps until inflate stops returning Z_OK. A stream
// that is cut short or empty ends on another status, so the final expectation fails; callers
// therefore skip empty alpha strings.
std::string inflated(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[4096];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

// Colour samples and opacity come back as separate compressed streams: components counts colour
// only (grey and alpha gives 1), and alpha is empty for opaque pictures.
TEST(Pictures, DecodedSamplesAreCompressedWithTheirOpacityApart) {
    struct Case {
        std::string name;
        std::string bytes;
        PictureType type;
        int components;
        std::string colour;  // every pixel
        std::string alpha;   // every pixel; empty: opaque, no mask
    };
    // deep.png traces 16-bit to 8-bit as the high byte: 0xFFFF, 0x8080, 0x0101 become 0xFF, 0x80,
    // 0x01. palette.png's tRNS opacity 0 yields a zero mask while its entry expands to three
    // components.
    const Case cases[] = {
        // The colour under transparent pixels stays as stored; the mask hides it.
        {"clear.png", test::png_bytes(3, 2, 4, {10, 20, 30, 0}), PictureType::Png, 3, "\x0A\x14\x1E", std::string(1, '\0')},
        {"grey_alpha.png", test::png_bytes(3, 2, 2, {77, 128, 0, 0}), PictureType::Png, 1, "\x4D", "\x80"},
        {"opaque.png", test::png_bytes(3, 2, 4, {1, 2, 3, 255}), PictureType::Png, 3, "\x01\x02\x03", ""},
        // 16-bit samples are scaled to 8, palette transparency becomes a mask, interlaced rows
        // come out in order.
        {"deep.png", test::libpng_bytes(3, 2, 2, 16, {0xFFFF, 0x8080, 0x0101, 0}), PictureType::Png, 3,
         "\xFF\x80\x01", ""},
        {"deep_alpha.png", test::libpng_bytes(3, 2, 6, 16, {0x1000, 0x2000, 0x3000, 0x8000}), PictureType::Png, 3,
         "\x10\x20\x30", "\x80"},
        {"palette.png", test::libpng_bytes(3, 2, 3, 8, {200, 100, 50, 0}, false, 0), PictureType::Png, 3,
         "\xC8\x64\x32", std::string(1, '\0')},
        {"interlaced.png", test::libpng_bytes(3, 2, 2, 8, {9, 8, 7, 0}, true), PictureType::Png, 3, "\x09\x08\x07", ""},
        {"rgb.bmp", test::bmp_bytes(3, 2, 3, {1, 2, 3, 0}), PictureType::Bmp, 3, "\x01\x02\x03", ""},
        {"rgba.bmp", test::bmp_bytes(3, 2, 4, {4, 5, 6, 7}), PictureType::Bmp, 3, "\x04\x05\x06", "\x07"},
        {"one.gif", test::gif_bytes(3, 2, {250, 100, 5}), PictureType::Gif, 3, "\xFA\x64\x05", ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::write_bytes(dir / c.name, c.bytes);
        auto picture = decode_picture(dir / c.name, c.type);
        ASSERT_TRUE(picture) << c.name << ": " << picture.error();
        const auto* flate = std::get_if<FlatePicture>(&*picture);
        ASSERT_NE(flate, nullptr) << c.name;
        EXPECT_EQ(flate->width, 3u) << c.name;
        EXPECT_EQ(flate->height, 2u) << c.name;
        EXPECT_EQ(flate->components, c.components) << c.name;
        EXPECT_FALSE(flate->png_predictors) << c.name;
        EXPECT_EQ(inflated(flate->samples), repeated(c.colour, 6)) << c.name;
        // An empty expected alpha means no mask at all, not a mask of zero bytes.
        EXPECT_EQ(flate->alpha.empty() ? "" : inflated(flate->alpha), c.alpha.empty() ? "" : repeated(c.alpha, 6))
            << c.name;
    }
}

// PNGs a PDF reader can unfilter itself are not re-encoded: png_predictors is set and samples must
// be a substring of the original file, that is, its compressed data taken as it stands.
TEST(Pictures, PngSamplesAPdfCanTakeKeepTheirCompressedData) {
    struct Case {
        std::string bytes;
        int components;
        int bits;
        bool palette;
    };
    const Case cases[] = {
        {test::png_bytes(5, 4, 3, {10, 200, 30, 0}), 3, 8, false},
        {test::png_bytes(5, 4, 1, {77, 0, 0, 0}), 1, 8, false},
        {test::libpng_bytes(5, 4, 0, 4, {9, 0, 0, 0}), 1, 4, false},
        {test::libpng_bytes(5, 4, 3, 8, {200, 100, 50, 0}), 1, 8, true},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::write_bytes(dir / "p.png", c.bytes);
        auto picture = decode_picture(dir / "p.png", PictureType::Png);
        ASSERT_TRUE(picture) << picture.error();
        const auto& flate = std::get<FlatePicture>(*picture);
        EXPECT_TRUE(flate.png_predictors);
        EXPECT_EQ(flate.components, c.components);
        EXPECT_EQ(flate.bits_per_component, c.bits);
        // A palette picture keeps one index component; the expected palette is six bytes, entry 0
        // as 200, 100, 50 followed by an all-zero second entry.
        EXPECT_EQ(flate.palette, c.palette ? std::string("\xC8\x64\x32\0\0\0", 6) : "");
        EXPECT_NE(c.bytes.find(flate.samples), std::string::npos);
        EXPECT_TRUE(flate.alpha.empty());
    }
}

// JPEG files pass through unchanged; only the colour kind and whether CMYK values are stored
// inverted are derived. YCCK is reported as Cmyk, inverted like Adobe CMYK.
TEST(Pictures, JpegIsKeptAsReadWithItsColourKind) {
    struct Case {
        JpegKind kind;
        JpegColour colour;
        bool inverted;
    };
    const Case cases[] = {
        {JpegKind::Grey, JpegColour::Grey, false},
        {JpegKind::Rgb, JpegColour::Rgb, false},
        {JpegKind::CmykAdobe, JpegColour::Cmyk, true},
        {JpegKind::YcckAdobe, JpegColour::Cmyk, true},
        {JpegKind::CmykPlain, JpegColour::Cmyk, false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string bytes = test::jpeg_bytes(17, 9, c.kind, {200, 100, 50, 25});
        test::write_bytes(dir / "p.jpg", bytes);
        auto picture = decode_picture(dir / "p.jpg", PictureType::Jpeg);
        ASSERT_TRUE(picture) << picture.error();
        const auto* jpeg = std::get_if<JpegPicture>(&*picture);
        ASSERT_NE(jpeg, nullptr);
        EXPECT_EQ(jpeg->width, 17u);
        EXPECT_EQ(jpeg->height, 9u);
        EXPECT_EQ(jpeg->colour, c.colour) << static_cast<int>(c.kind);
        EXPECT_EQ(jpeg->inverted_cmyk, c.inverted) << static_cast<int>(c.kind);
        EXPECT_EQ(jpeg->bytes, bytes);
    }
}

// The decoders read any format they know; content of another format than the extension says
// is refused, as is what no decoder reads.
TEST(Pictures, ContentMustBeOfTheTypeTheExtensionNames) {
    test::TempDir dir;
    const std::string png = test::png_bytes(2, 2, 3, {1, 2, 3, 0});
    const std::string jpeg = test::jpeg_bytes(2, 2, JpegKind::Rgb, {1, 2, 3, 0});
    const std::string bmp = test::bmp_bytes(2, 2, 3, {1, 2, 3, 0});
    const std::string gif = test::gif_bytes(2, 2, {1, 2, 3});
    struct Case {
        std::string bytes;
        PictureType type;
        std::string_view type_name;
    };
    // Each valid picture is paired with a type other than its own, and empty or textual content is
    // tried too; all are refused with the same "is not a" message naming the requested type.
    const Case cases[] = {
        {jpeg, PictureType::Png, "PNG"},  {png, PictureType::Jpeg, "JPEG"}, {bmp, PictureType::Gif, "GIF"},
        {gif, PictureType::Bmp, "BMP"},   {"", PictureType::Png, "PNG"},    {"plain words", PictureType::Jpeg, "JPEG"},
    };
    for (const Case& c : cases) {
        test::write_bytes(dir / "p", c.bytes);
        auto picture = decode_picture(dir / "p", c.type);
        ASSERT_FALSE(picture) << c.type_name;
        EXPECT_EQ(picture.error(), (dir / "p").string() + " is not a " + std::string(c.type_name) + " picture");
    }
}

TEST(Pictures, MissingAndDamagedFilesSayWhy) {
    test::TempDir dir;
    // A missing file fails at reading, not decoding, and the message carries the system error text
    // with its os error number.
    auto missing = decode_picture(dir / "gone.png", PictureType::Png);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Cannot read picture " + (dir / "gone.png").string() + ": No such file or directory (os error 2)");

    const std::string png = test::png_bytes(40, 40, 3, {1, 2, 3, 0});
    const std::string jpeg = test::jpeg_bytes(40, 40, JpegKind::Rgb, {1, 2, 3, 0});
    // Truncations to 40 and 20 bytes leave headers incomplete; only the message prefix is fixed,
    // and some reason must follow it.
    for (const auto& [name, bytes, type] : {std::tuple{"cut.png", png.substr(0, 40), PictureType::Png},
                                            std::tuple{"cut.jpg", jpeg.substr(0, 20), PictureType::Jpeg}}) {
        test::write_bytes(dir / name, bytes);
        auto picture = decode_picture(dir / name, type);
        ASSERT_FALSE(picture) << name;
        const std::string start = "Cannot decode picture " + (dir / name).string() + ": ";
        EXPECT_TRUE(picture.error().starts_with(start)) << picture.error();
        EXPECT_GT(picture.error().size(), start.size());
    }
}

}  // namespace
}  // namespace trovik::formats

namespace trovik::formats {
namespace {

// A grey JPEG written with a scan script of `scans` scans (successive approximation).
std::string many_scan_jpeg(int scans) {
    // Builds a successive-approximation script: eleven DC scans, then for each AC coefficient k a
    // first scan plus refinements until `scans` is reached. For 12 this gives 11 DC scans and one
    // for k = 1, and for 300 it gives 26 full coefficients (286) plus 3 for k = 27. With fewer
    // than 11 requested, 11 are still written.
    std::vector<jpeg_scan_info> script;
    const auto add = [&](int ss, int se, int ah, int al) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = 0;
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
        script.push_back(scan);
    };
    add(0, 0, 0, 10);
    for (int a = 10; a >= 1; --a) add(0, 0, a, a - 1);
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k) {
        add(k, k, 0, 10);
        for (int a = 10; a >= 1 && static_cast<int>(script.size()) < scans; --a) add(k, k, a, a - 1);
    }
    // Every row is the same mid-grey, so the picture content is irrelevant; only the scan count
    // matters.
    const std::vector<unsigned char> row(8, 128);
    return test::libjpeg_bytes(
        8, 8, 1, JCS_GRAYSCALE,
        [&](jpeg_compress_struct& info) {
            info.scan_info = script.data();
            info.num_scans = static_cast<int>(script.size());
        },
        [](jpeg_compress_struct&) {}, [&](int) { return row.data(); });
}

// Writes `value` little-endian into four existing bytes at `at`; the string must already hold at +
// 4 bytes.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// Headers that promise more than the file holds are refused before a buffer is made for them
// (the ASan run bounds the memory), and the refusal names the file.
TEST(Pictures, HeadersThatLieAreRefused) {
    test::TempDir dir;
    // Only the first 54 bytes are kept, so the header follows with no pixel data; offsets 18 and
    // 22 then get width and height of 26000 each, 676 million pixels.
    std::string huge_bmp = test::bmp_bytes(2, 2, 3, {1, 2, 3, 0}).substr(0, 54);
    put32(huge_bmp, 18, 26000);
    put32(huge_bmp, 22, 26000);
    std::string short_bmp = test::bmp_bytes(40, 40, 3, {1, 2, 3, 0});
    short_bmp.resize(short_bmp.size() / 2);
    std::string huge_gif = test::gif_bytes(2, 2, {1, 2, 3});
    // GIF logical screen width and height are little-endian at bytes 6 to 9; all 0xFF makes 65535
    // x 65535.
    huge_gif[6] = huge_gif[7] = huge_gif[8] = huge_gif[9] = '\xFF';
    std::string wide_gif = test::gif_bytes(2, 2, {1, 2, 3});
    // 0x2000 x 0x0400 is 8192 x 1024, about 8.4 million pixels, under the limit, so the refusal
    // must come from the missing pixel data instead.
    wide_gif[6] = '\x00';
    wide_gif[7] = '\x20';  // 8192 x 2 pixels from a few bytes
    wide_gif[8] = '\x00';
    wide_gif[9] = '\x04';  // ... x 1024
    // A progressive JPEG header claiming 60,000 x 60,000 pixels over a few bytes.
    std::string huge_jpeg = many_scan_jpeg(12);
    // Successive approximation makes libjpeg write a progressive frame header, found by its
    // marker. Height and width sit big-endian five to eight bytes after it, and 0xEA60 is 60000.
    const std::size_t sof = huge_jpeg.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    huge_jpeg[sof + 5] = '\xEA';
    huge_jpeg[sof + 6] = '\x60';
    huge_jpeg[sof + 7] = '\xEA';
    huge_jpeg[sof + 8] = '\x60';
    const std::string photo = test::jpeg_bytes(64, 64, test::JpegKind::Rgb, {1, 2, 3, 0});
    const std::string png = test::png_bytes(64, 64, 3, {1, 2, 3, 0});
    std::string huge_png = png;
    // The high byte of each 64 becomes 0x7F, so 0x00000040 turns into 0x7F000040, the 2130706496
    // in the expected message.
    huge_png[16] = huge_png[20] = '\x7F';  // IHDR width and height
    std::string damaged_png = png;
    damaged_png[45] = static_cast<char>(damaged_png[45] ^ 0x55);  // inside the compressed rows
    struct Case {
        std::string name;
        std::string bytes;
        PictureType type;
        std::string why;
    };
    // The BMP and GIF limit is 64 million pixels, JPEG and PNG 200 million, as the expected
    // messages show. cut.png loses its 12-byte end chunk and 8 bytes of the chunk before it.
    const Case cases[] = {
        {"huge.bmp", huge_bmp, PictureType::Bmp, "26000 x 26000 pixels are more than the 64 million a picture may have"},
        {"short.bmp", short_bmp, PictureType::Bmp, "the file is shorter than its header says"},
        {"huge.gif", huge_gif, PictureType::Gif, "65535 x 65535 pixels are more than the 64 million a picture may have"},
        {"wide.gif", wide_gif, PictureType::Gif, "the file is too short for the pixels its header promises"},
        {"huge.jpg", huge_jpeg, PictureType::Jpeg, "60000 x 60000 pixels are more than the 200 million a picture may have"},
        {"cut.jpg", photo.substr(0, photo.size() - 8), PictureType::Jpeg, "the file ends before the picture does"},
        {"scans.jpg", many_scan_jpeg(300), PictureType::Jpeg, "it has more than 256 scans"},
        {"huge.png", huge_png, PictureType::Png, "2130706496 x 2130706496 pixels are more than the 200 million a picture may have"},
        {"cut.png", png.substr(0, png.size() - 20), PictureType::Png, "the file is shorter than its chunks say"},
        {"damaged.png", damaged_png, PictureType::Png, "its picture data are damaged or cut short"},
    };
    for (const Case& c : cases) {
        test::write_bytes(dir / c.name, c.bytes);
        auto picture = decode_picture(dir / c.name, c.type);
        ASSERT_FALSE(picture) << c.name;
        EXPECT_EQ(picture.error(), "Cannot decode picture " + (dir / c.name).string() + ": " + c.why);
    }
    // Within the limit, many scans are read.
    test::write_bytes(dir / "fine.jpg", many_scan_jpeg(200));
    // 200 scans lie under the 256-scan limit, so only the count made scans.jpg fail.
    EXPECT_TRUE(decode_picture(dir / "fine.jpg", PictureType::Jpeg));
}

// A 48 x 40 RGB photo of noise (its scan data hold stuffed 0xFF bytes), written by libjpeg with
// `set_up` and `started` as producers do: progressive, with restart markers, a thumbnail.
std::string noisy_jpeg(const std::function<void(jpeg_compress_struct&)>& set_up,
                       const std::function<void(jpeg_compress_struct&)>& started = [](jpeg_compress_struct&) {}) {
    // The row buffer is refilled on each call, and `state` persists across calls, so every row
    // gets new pseudo-random samples from the top byte of a linear congruential step seeded with
    // 7. The output is the same on each run.
    std::vector<unsigned char> row(48 * 3);
    unsigned state = 7;
    return test::libjpeg_bytes(48, 40, 3, JCS_RGB, set_up, started, [&](int) {
        for (auto& sample : row) {
            state = state * 1103515245u + 12345u;
            sample = static_cast<unsigned char>(state >> 24);
        }
        return row.data();
    });
}

// The check walks the file's segments and scans to its end: what ends before it is refused,
// wherever the cut falls and whatever the segments carry inside them.
TEST(Pictures, JpegIsReadToItsEnd) {
    const auto none = [](jpeg_compress_struct&) {};
    // An EXIF block carrying a thumbnail, a whole JPEG with its own scan and end marker.
    const std::string thumbnail = test::jpeg_bytes(16, 16, JpegKind::Rgb, {9, 99, 199, 0});
    std::vector<jpeg_scan_info> one_per_component(3);
    for (int c = 0; c < 3; ++c) {
        // Fields are comps_in_scan, component_index, Ss, Se, Ah, Al: one full-spectrum,
        // non-interleaved scan per component.
        one_per_component[static_cast<std::size_t>(c)] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
    }
    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"baseline", noisy_jpeg(none)},
        {"progressive", noisy_jpeg([](jpeg_compress_struct& info) { jpeg_simple_progression(&info); })},
        {"restarts", noisy_jpeg([](jpeg_compress_struct& info) { info.restart_interval = 1; })},
        {"scan per component", noisy_jpeg([&](jpeg_compress_struct& info) {
             info.scan_info = one_per_component.data();
             info.num_scans = 3;
         })},
        {"thumbnail", noisy_jpeg(none, [&](jpeg_compress_struct& info) {
             // The APP1 block holds a big-endian TIFF header with an empty IFD, then a complete
             // JPEG. Its end marker sits inside the segment and must not be taken for the outer
             // picture's end.
             const std::string exif = std::string("Exif\0\0MM\0\x2A\0\0\0\x08\0\0", 16) + thumbnail;
             jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                               static_cast<unsigned>(exif.size()));
         })},
    };
    test::TempDir dir;
    const auto decoded = [&](const std::string& bytes) {
        test::write_bytes(dir / "p.jpg", bytes);
        return decode_picture(dir / "p.jpg", PictureType::Jpeg);
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.bytes.ends_with("\xFF\xD9")) << c.name;
        // Bytes after the end marker are accepted and kept in JpegPicture::bytes along with the
        // rest.
        for (const std::string& whole : {c.bytes, c.bytes + "trailing bytes after the end"}) {
            auto picture = decoded(whole);
            ASSERT_TRUE(picture) << c.name << ": " << picture.error();
            EXPECT_EQ(std::get<JpegPicture>(*picture).width, 48u) << c.name;
            EXPECT_EQ(std::get<JpegPicture>(*picture).bytes, whole) << c.name;
        }
        // Cuts fall mid-scan, near the end, and just before the two-byte end marker, so even
        // losing only that marker is refused.
        for (const std::size_t kept : {c.bytes.size() * 3 / 5, c.bytes.size() - 40, c.bytes.size() - 2}) {
            auto picture = decoded(c.bytes.substr(0, kept));
            ASSERT_FALSE(picture) << c.name << " cut to " << kept;
            EXPECT_EQ(picture.error(), "Cannot decode picture " + (dir / "p.jpg").string() +
                                           ": the file ends before the picture does")
                << c.name << " cut to " << kept;
        }
    }
}

// The header of every scan is checked, not only the first one's.
TEST(Pictures, JpegWithADamagedLaterScanIsRefused) {
    std::string bytes = noisy_jpeg([](jpeg_compress_struct& info) { jpeg_simple_progression(&info); });
    std::size_t sos = 0;
    // sos starts at 0, the SOI, so each search from sos + 1 lands on the next scan header; the
    // loop stops at the third one.
    for (int scan = 1; scan <= 3; ++scan) {
        sos = bytes.find("\xFF\xDA", sos + 1);
        ASSERT_NE(sos, std::string::npos);
    }
    // One component in that scan: its spectral selection follows the component's two bytes.
    ASSERT_EQ(bytes[sos + 4], '\x01');
    // SOS layout: marker, two length bytes, component count at +4, selector and tables at +5 and
    // +6, then Ss and Se. Ss greater than Se is invalid, and the expected text reports it.
    bytes[sos + 7] = '\x3F';  // Ss 63
    bytes[sos + 8] = '\x01';  // Se 1
    test::TempDir dir;
    test::write_bytes(dir / "p.jpg", bytes);
    auto picture = decode_picture(dir / "p.jpg", PictureType::Jpeg);
    ASSERT_FALSE(picture);
    EXPECT_TRUE(picture.error().starts_with("Cannot decode picture " + (dir / "p.jpg").string() +
                                            ": Invalid progressive parameters Ss=63 Se=1"))
        << picture.error();
}

TEST(Pictures, ExifOrientationIsRead) {
    test::TempDir dir;
    for (int orientation = 0; orientation <= 9; ++orientation) {
        test::write_bytes(dir / "o.jpg", test::oriented_jpeg_bytes(16, 8, {255, 0, 0}, {0, 0, 255}, orientation));
        auto picture = decode_picture(dir / "o.jpg", PictureType::Jpeg);
        ASSERT_TRUE(picture) << picture.error();
        // A missing orientation (0) and an out-of-range 9 both read as 1.
        EXPECT_EQ(std::get<JpegPicture>(*picture).orientation, orientation >= 1 && orientation <= 8 ? orientation : 1);
    }
    // Each block yields 1: an empty block, a header stopping after the byte order, an IFD offset
    // of 0x7FFFFFFF beyond the block, and an IFD at 8 claiming 65535 entries with none present.
    for (const std::string& block : {std::string(), std::string("Exif\0\0MM", 8), std::string("Exif\0\0II*\0\xFF\xFF\xFF\x7F", 14),
                                    std::string("Exif\0\0II*\0\x08\0\0\0\xFF\xFF", 16)}) {
        EXPECT_EQ(exif_orientation(block), 1);
    }
}

}  // namespace
}  // namespace trovik::formats
