/*
 * Checks decode_window_icon against the icon images kept in the source tree's assets folder. It
 * reads the stored PNG's header by byte offset, decodes it into an RGBA buffer and spot-checks the
 * pixels. Bytes that are empty, cut short or of another format must give no icon. When TROVIK_EXE
 * is defined, it also checks that the built program contains the PNG's bytes.
 */
#include "platform/window_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.hpp"

namespace trovik::platform {
namespace {

// Views the string's bytes without copying, so the span is valid only while text lives.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::filesystem::path assets = std::filesystem::path(TROVIK_SOURCE_DIR) / "assets";

TEST(WindowIcon, TheStoredIconIsA1024PixelRgbPngThatDecodes) {
    std::string png = test::read_bytes(assets / "trovik.png");
    // IHDR: width, height, bit depth 8, colour type 2 (RGB without alpha).
    ASSERT_GT(png.size(), 33u);
    // PNG layout: an 8-byte signature and a 4-byte chunk length come first, so the first chunk's
    // type sits at offset 12 and its data starts at 16.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x04\0\0\0\x04\0", 8));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);

    auto icon = decode_window_icon(bytes_of(png));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 1024u);
    EXPECT_EQ(icon->height, 1024u);
    ASSERT_EQ(icon->rgba.size(), 1024u * 1024u * 4u);
    bool opaque = true;
    // Alpha is every fourth byte starting at index 3; an RGB source must decode as fully opaque.
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4) opaque = opaque && icon->rgba[i] == 255;
    EXPECT_TRUE(opaque);
    // Not one flat colour: the page, the letter and the background differ.
    auto pixel = [&](int x, int y) {
        // Offset (y * 1024 + x) * 4; for example, pixel (20, 20) starts at byte 82000.
        const std::uint8_t* p = &icon->rgba[(static_cast<std::size_t>(y) * 1024 + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_NE(pixel(20, 20), pixel(300, 800));
    EXPECT_NE(pixel(300, 800), pixel(512, 600));
}

#ifdef TROVIK_EXE
TEST(WindowIcon, TheProgramCarriesTheIconInItself) {
    std::string png = test::read_bytes(assets / "trovik.png");
    std::string program = test::read_bytes(TROVIK_EXE);
    // The whole file must appear as one unbroken run of bytes inside the executable.
    EXPECT_NE(program.find(png), std::string::npos);
}
#endif

TEST(WindowIcon, BytesThatAreNotADecodablePngGiveNoIcon) {
    std::string png = test::read_bytes(assets / "trovik-256.png");
    // A picture of another format that the decoder would take by its content.
    std::string bmp("BM", 2);
    bmp += std::string("\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0\x10\0\0\0"
                       "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0",
                       52);
    bmp += std::string(16, '\x7f');
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "this is not a picture"},
        {"signature only", png.substr(0, 8)},
        {"cut short", png.substr(0, png.size() / 2)},
        {"bmp", bmp},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(decode_window_icon(bytes_of(bytes)).has_value()) << name;
    // The intact smaller icon still decodes, so the failures above come from the bytes and not
    // from the decoder.
    EXPECT_TRUE(decode_window_icon(bytes_of(png)).has_value());
}

}  // namespace
}  // namespace trovik::platform
