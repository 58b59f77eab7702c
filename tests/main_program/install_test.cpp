// The Linux declarations: the install rules put the program, its desktop entry and its icons
// where a desktop looks for them.
#ifdef TROVIK_EXE

#include <gtest/gtest.h>

#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

// Installs the build tree into a fresh temporary prefix, so every path checked can only have come
// from the install rules.
TEST(Install, PlacesTheProgramTheDesktopEntryAndTheIcons) {
    TempDir prefix;
    auto result = run_command({"cmake", "--install", TROVIK_BUILD_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(result.exit_code, 0) << result.output;

    EXPECT_TRUE(std::filesystem::exists(prefix / "bin/trovik"));
    const std::filesystem::path assets = std::filesystem::path(TROVIK_SOURCE_DIR) / "assets";
    // The icons are compared byte for byte with the assets, and both sizes are installed under the
    // one name trovik.png, the name that Icon=trovik refers to.
    EXPECT_EQ(read_bytes(prefix / "share/icons/hicolor/1024x1024/apps/trovik.png"), read_bytes(assets / "trovik.png"));
    EXPECT_EQ(read_bytes(prefix / "share/icons/hicolor/256x256/apps/trovik.png"),
              read_bytes(assets / "trovik-256.png"));

    std::string entry = read_bytes(prefix / "share/applications/trovik.desktop");
    // rfind from position 0 can only match at the start, so the file must begin with the group
    // header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // Each key is searched for with a newline on both sides, so it has to be a whole line, not
    // part of another.
    for (const char* line : {"\nType=Application\n", "\nName=Trovik\n", "\nExec=trovik\n", "\nIcon=trovik\n",
                             "\nCategories=Office;\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace trovik::test

#endif
