#include "ui/bidi.hpp"

#include <gtest/gtest.h>

#include "ui/emoji.hpp"
#include "ui/fonts.hpp"

namespace trovik::ui {
namespace {

std::u32string visual(std::u32string_view logical, const std::function<bool(char32_t)>& has = sans_has_glyph) {
    const std::vector<char32_t> out = visual_line(logical, has);
    return {out.begin(), out.end()};
}

// Logical text in, the glyphs left to right out: joined forms, the lam-alef ligature, the order a
// right-to-left reader sees, Latin and numbers kept left to right inside it.
TEST(Bidi, ArabicWordsComeOutShapedInVisualOrder) {
    struct Case {
        const char32_t* logical;
        const char32_t* visual;
    };
    const Case cases[] = {
        // door: beh initial, alef final, beh isolated
        {U"\u0628\u0627\u0628", U"\uFE8F\uFE8E\uFE91"},
        // peace: seen initial, lam-alef final ligature, meem isolated
        {U"\u0633\u0644\u0627\u0645", U"\uFEE1\uFEFC\uFEB3"},
        // file: meem initial, lam medial, feh final
        {U"\u0645\u0644\u0641", U"\uFED2\uFEE0\uFEE3"},
        // "about Trovik": the Latin name stands left of the Arabic word
        {U"\u062D\u0648\u0644 Trovik", U"Trovik \uFEDD\uFEEE\uFEA3"},
        // a number keeps its digit order
        {U"\u0645\u0644\u0641 12", U"12 \uFED2\uFEE0\uFEE3"},
        // brackets are mirrored inside right-to-left text
        {U"(\u0628\u0627\u0628)", U"(\uFE8F\uFE8E\uFE91)"},
        // Hebrew has no joined forms, only the order
        {U"\u05E9\u05DC\u05D5\u05DD", U"\u05DD\u05D5\u05DC\u05E9"},
        // left-to-right text is left alone
        {U"Datei 12.pdf", U"Datei 12.pdf"},
        {U"", U""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visual(c.logical), c.visual) << "case of " << std::u32string_view(c.logical).size() << " code points";
    }
}

TEST(Bidi, AFormTheFontLacksFallsBackToTheBasicLetter) {
    const auto no_forms = [](char32_t c) { return c < 0xFB50; };
    EXPECT_EQ(visual(U"\u0633\u0644\u0627\u0645", no_forms), U"\u0645\u0627\u0644\u0633");
}

TEST(Bidi, DisplayTextReordersEachLineOnItsOwn) {
    // "door" over "peace", each line shaped and reversed; emoji still mapped.
    EXPECT_EQ(display_text("\u0628\u0627\u0628\n\u0633\u0644\u0627\u0645"),
              "\uFE8F\uFE8E\uFE91\n\uFEE1\uFEFC\uFEB3");
    EXPECT_EQ(display_text("📄 \u0628\u0627\u0628"), "\uFE8F\uFE8E\uFE91 \xEE\x93\x84");
}

}  // namespace
}  // namespace trovik::ui
