#include "formats/pictures.hpp"

#include <gtest/gtest.h>

#include "formats/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::formats {
namespace {

using test::JpegKind;

std::string repeated(std::string_view pixel, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += pixel;
    return out;
}

TEST(Pictures, PngGifAndBmpBecomeRgbSamplesWithoutAlpha) {
    struct Case {
        std::string name;
        std::string bytes;
        PictureType type;
        std::string rgb;  // every pixel
    };
    const Case cases[] = {
        {"rgb.png", test::png_bytes(3, 2, 3, {10, 200, 30, 0}), PictureType::Png, "\x0A\xC8\x1E"},
        // Fully transparent: the colour stays as stored, nothing is blended.
        {"clear.png", test::png_bytes(3, 2, 4, {10, 20, 30, 0}), PictureType::Png, "\x0A\x14\x1E"},
        {"grey.png", test::png_bytes(3, 2, 1, {77, 0, 0, 0}), PictureType::Png, "\x4D\x4D\x4D"},
        {"grey_alpha.png", test::png_bytes(3, 2, 2, {77, 128, 0, 0}), PictureType::Png, "\x4D\x4D\x4D"},
        {"rgb.bmp", test::bmp_bytes(3, 2, 3, {1, 2, 3, 0}), PictureType::Bmp, "\x01\x02\x03"},
        {"rgba.bmp", test::bmp_bytes(3, 2, 4, {4, 5, 6, 7}), PictureType::Bmp, "\x04\x05\x06"},
        {"one.gif", test::gif_bytes(3, 2, {250, 100, 5}), PictureType::Gif, "\xFA\x64\x05"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::write_bytes(dir / c.name, c.bytes);
        auto picture = decode_picture(dir / c.name, c.type);
        ASSERT_TRUE(picture) << c.name << ": " << picture.error();
        const auto* rgb = std::get_if<RgbPicture>(&*picture);
        ASSERT_NE(rgb, nullptr) << c.name;
        EXPECT_EQ(rgb->width, 3u) << c.name;
        EXPECT_EQ(rgb->height, 2u) << c.name;
        EXPECT_EQ(rgb->samples, repeated(c.rgb, 6)) << c.name;
    }
}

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
    auto missing = decode_picture(dir / "gone.png", PictureType::Png);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Cannot read picture " + (dir / "gone.png").string() + ": No such file or directory (os error 2)");

    const std::string png = test::png_bytes(40, 40, 3, {1, 2, 3, 0});
    const std::string jpeg = test::jpeg_bytes(40, 40, JpegKind::Rgb, {1, 2, 3, 0});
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
