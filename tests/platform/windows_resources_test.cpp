// The Windows declarations are built only by a Windows build; here they are compiled with the
// cross resource compiler to catch a broken script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <stb_image.h>

#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

// Source folder holding the icon, also passed to windres as the second include directory after the
// configured folder.
const std::filesystem::path windows_assets = std::filesystem::path(TROVIK_SOURCE_DIR) / "assets" / "windows";
// The script and the manifest as the build configures them with the version.
const std::filesystem::path configured_resources = std::filesystem::path(TROVIK_BUILD_DIR) / "generated" / "windows";

// Widens ASCII to UTF-16LE, the form the compiled version block stores its strings in, by
// following each byte with a zero byte: "ab" becomes "a\0b\0". This holds only for ASCII input.
std::string utf16(std::string_view ascii) {
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

TEST(WindowsResources, TheResourceScriptCompiles) {
    // Skips rather than fails on hosts without the cross resource compiler at this path.
    if (::access("/usr/bin/x86_64-w64-mingw32-windres", X_OK) != 0) GTEST_SKIP() << "windres is not installed";
    TempDir out;
    // -O res writes the compiled binary resource file, so the checks below search the compiled
    // bytes rather than the script.
    auto result = run_command({"x86_64-w64-mingw32-windres", "--preprocessor=cpp",
                               "--include-dir=" + configured_resources.string(),
                               "--include-dir=" + windows_assets.string(), "-i",
                               (configured_resources / "trovik.rc").string(), "-O", "res", "-o",
                               (out / "trovik.res").string()});
    // windres's own output is printed on failure, so a broken script shows its error.
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::string res = read_bytes(out / "trovik.res");

    for (const char* text : {"Trovik - PDF Multi-Tool", "trovik.exe", "040904B0", "0.3.2", "ProductName",
                             "InternalName", "Translation"}) {
        EXPECT_NE(res.find(utf16(text)), std::string::npos) << text;
    }
    // Translation 0x409, 1200 (code page 04B0).
    EXPECT_NE(res.find(std::string("\x09\x04\xB0\x04", 4)), std::string::npos);
    // FILEVERSION 0,3,2,0 in the fixed block after its signature 0xFEEF04BD.
    std::size_t fixed = res.find(std::string("\xBD\x04\xEF\xFE", 4));
    // Stops here if the signature is missing, because the offset arithmetic below needs a real
    // position.
    ASSERT_NE(fixed, std::string::npos);
    // After the 4-byte signature and the 4-byte structure version come the two little-endian
    // halves of the file version: 0,3 packs to 0x00000003 (03 00 00 00) and 2,0 to 0x00020000 (00
    // 00 02 00).
    EXPECT_EQ(res.substr(fixed + 8, 8), std::string("\x03\0\0\0\0\0\x02\0", 8));

    // The manifest is embedded as its own bytes, not UTF-16, so its text is searched as it is.
    EXPECT_NE(res.find("level=\"asInvoker\""), std::string::npos);
    for (const char* windows : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                                "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                                "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {
        EXPECT_NE(res.find(windows), std::string::npos) << windows;
    }
    std::string ico = read_bytes(windows_assets / "trovik.ico");
    // 22 is the 6-byte icon header plus one 16-byte directory entry, so what follows is the icon's
    // image, and finding it whole shows this very file was embedded.
    EXPECT_NE(res.find(ico.substr(22)), std::string::npos) << "the icon's picture is in the resources";
}

TEST(WindowsResources, TheFileIconIsOne256PixelPngWith32Bits) {
    std::string ico = read_bytes(windows_assets / "trovik.ico");
    // Needs more than the header and the one directory entry, or the image slice below would be
    // empty.
    ASSERT_GT(ico.size(), 22u);
    EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\x01\0\x01\0", 6));  // an icon with one image
    // A zero in the one-byte width and height fields stands for 256.
    EXPECT_EQ(ico[6], 0);                                               // width 256
    EXPECT_EQ(ico[7], 0);                                               // height 256
    // Bytes 12 and 13 of the file are the entry's little-endian bit count, 0x20 being 32.
    EXPECT_EQ(ico.substr(12, 2), std::string("\x20\0", 2));             // 32 bits per pixel
    std::string png = ico.substr(22);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    int width = 0, height = 0, channels = 0;
    // Reads only the PNG header and returns 1 when it parses; 4 channels is RGBA, matching the 32
    // bits the directory entry declares.
    ASSERT_EQ(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                    &width, &height, &channels),
              1);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    EXPECT_EQ(channels, 4);
}

}  // namespace
}  // namespace trovik::test
