/*
 * Checks how display_text rewrites UTF-8 for the toolkit. Basic-plane symbols pass unchanged, code
 * points 0x1F000 to 0x1FFFF move into the private-use range, and joiners and variation selectors
 * are dropped. Other supplementary code points and invalid bytes become one replacement sequence
 * each.
 */
#include "ui/emoji.hpp"

#include <gtest/gtest.h>

namespace trovik::ui {
namespace {

TEST(EmojiMapping, DisplayTextMapsWhatTheToolkitCannotHold) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"Schließen ✂ ⚙ ℹ ▶ ❌ ➕", "Schließen ✂ ⚙ ℹ ▶ ❌ ➕"},  // BMP symbols pass
        {"📄 Merge", "\xEE\x93\x84 Merge"},                   // U+1F4C4 -> U+E4C4
        {"🗃️ Organize", "\xEE\x97\x83 Organize"},            // U+FE0F dropped
        {"a\xE2\x80\x8D" "b\xEF\xB8\x8E", "ab"},              // U+200D and U+FE0E dropped
        {"\xF0\x9D\x84\x9E", "\xEF\xBF\xBD"},                 // U+1D11E, outside the plane
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(display_text(c.input), c.expected) << c.input;
}

TEST(EmojiMapping, PlaneAndPrivateUseAreaCorrespondBothWays) {
    // The mapping subtracts 0x10000 and covers one 4096-point block only. 0x1EFFF, just below it,
    // and the basic-plane 0x2702 get no private-use slot, and 0xE4D6 maps back to 0x1F4D6.
    EXPECT_EQ(emoji_to_pua(0x1F000), 0xE000u);
    EXPECT_EQ(emoji_to_pua(0x1FFFF), 0xEFFFu);
    EXPECT_EQ(emoji_to_pua(0x1EFFF), std::nullopt);
    EXPECT_EQ(emoji_to_pua(0x2702), std::nullopt);
    EXPECT_EQ(pua_to_emoji(0xE4D6), 0x1F4D6u);
    EXPECT_EQ(pua_to_emoji(0xF000), std::nullopt);
    EXPECT_EQ(pua_to_emoji(0x41), std::nullopt);
}

}  // namespace
}  // namespace trovik::ui
