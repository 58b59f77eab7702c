#include "ui/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "app/app_state.hpp"
#include "app/ui_texts.hpp"
#include "ui/emoji.hpp"

namespace trovik::ui {
namespace {

struct BuiltAtlas {
    ImFontAtlas atlas;
    FontSet set;
};

const BuiltAtlas& product_atlas() {
    static const std::unique_ptr<BuiltAtlas> built = [] {
        auto b = std::make_unique<BuiltAtlas>();
        const auto texts = app::interface_texts();
        b->set = build_fonts(b->atlas, platform::find_font_files(), texts);
        return b;
    }();
    return *built;
}

TEST(Fonts, ThisSystemHasTheSansAndSymbolFonts) {
    const platform::FontFiles files = platform::find_font_files();
    ASSERT_TRUE(files.sans.has_value());
    ASSERT_TRUE(files.symbols.has_value());
    EXPECT_EQ(files.symbols->filename().string().rfind("Symbola", 0), 0u) << *files.symbols;
}

// Every character of every interface text, in every language, must come out of the atlas as
// a real glyph at every size: a fallback glyph would show as a box or a question mark.
TEST(Fonts, EveryInterfaceTextHasEveryGlyphAtEverySize) {
    const BuiltAtlas& b = product_atlas();
    ASSERT_TRUE(b.atlas.IsBuilt());
    const std::pair<const char*, ImFont*> fonts[] = {{"body", b.set.body},
                                                     {"heading", b.set.heading},
                                                     {"cell 14", b.set.cell_large},
                                                     {"cell 10", b.set.cell_small}};
    for (std::string_view text : app::interface_texts()) {
        for (char32_t c : decode_utf8(display_text(text))) {
            if (c == '\n') continue;
            for (const auto& [name, font] : fonts) {
                ASSERT_NE(font, nullptr) << name;
                const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
                EXPECT_NE(glyph, nullptr) << "U+" << std::hex << static_cast<unsigned>(c) << " of \""
                                          << text << "\" in the " << name << " font";
            }
        }
    }
}

// The emoji glyphs are painted into the atlas after it is built; they must hold ink and sit on
// the line like the letters around them.
TEST(Fonts, EmojiGlyphsArePaintedAndPlacedOnTheLine) {
    const BuiltAtlas& b = product_atlas();
    for (ImFont* font : {b.set.body, b.set.cell_small}) {
        for (char32_t emoji : {U'📄', U'📂', U'📖', U'🗃'}) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(*emoji_to_pua(emoji)));
            ASSERT_NE(glyph, nullptr);
            EXPECT_GT(glyph->AdvanceX, font->FontSize * 0.5f);
            // Inside the line box, give or take the one-pixel border.
            EXPECT_GE(glyph->Y0, -2.0f);
            EXPECT_LE(glyph->Y1, font->FontSize + 4.0f);
            const int x0 = static_cast<int>(glyph->U0 * static_cast<float>(b.atlas.TexWidth));
            const int x1 = static_cast<int>(glyph->U1 * static_cast<float>(b.atlas.TexWidth));
            const int y0 = static_cast<int>(glyph->V0 * static_cast<float>(b.atlas.TexHeight));
            const int y1 = static_cast<int>(glyph->V1 * static_cast<float>(b.atlas.TexHeight));
            int ink = 0;
            int border_ink = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const unsigned char a = b.atlas.TexPixelsAlpha8[y * b.atlas.TexWidth + x];
                    ink += a;
                    if (x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1) border_ink += a;
                }
            }
            // Line art: a few pixels' worth of full ink even at the smallest size.
            EXPECT_GT(ink, 3 * 255) << static_cast<unsigned>(emoji);
            EXPECT_EQ(border_ink, 0) << static_cast<unsigned>(emoji);
        }
    }
}

// Without any font file the toolkit's own font stands in and the program still starts.
TEST(Fonts, NoFontFilesStillGiveAUsableAtlas) {
    ImFontAtlas atlas;
    const std::string_view texts[] = {"📄 Datei", "Öffnen"};
    const FontSet set = build_fonts(atlas, platform::FontFiles{}, texts);
    ASSERT_NE(set.body, nullptr);
    ASSERT_NE(set.heading, nullptr);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_NE(set.body->FindGlyphNoFallback('A'), nullptr);
}

// A file name in scripts the atlas was not built with: its characters are noted while it is
// drawn and added between frames, into the same font objects the contexts hold; a change of the
// monitor's scale rasterises the fonts anew at that scale, their sizes staying in points.
TEST(Fonts, CharactersANameNeedsAndTheMonitorScaleAreTakenBetweenFrames) {
    ImFontAtlas atlas;
    ImGuiContext* context = ImGui::CreateContext(&atlas);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const std::string_view texts[] = {"Datei"};
    install_fonts(context, texts);
    const FontSet before = fonts();
    ASSERT_NE(before.body, nullptr);
    EXPECT_FALSE(refresh_fonts(context, 1.0f));

    // Hebrew (the sans font has it), Chinese and Japanese (the fallback font), Cyrillic.
    const std::string name = display_text("שלום 你好 ファイル файл.pdf");
    EXPECT_EQ(before.body->FindGlyphNoFallback(static_cast<ImWchar>(U'你')), nullptr);
    request_glyphs(name);
    EXPECT_TRUE(refresh_fonts(context, 1.0f));
    EXPECT_FALSE(refresh_fonts(context, 1.0f));
    const FontSet after = fonts();
    EXPECT_EQ(after.body, before.body);
    EXPECT_EQ(after.cell_small, before.cell_small);
    for (char32_t c : decode_utf8(name)) {
        for (ImFont* font : {after.body, after.heading, after.cell_large, after.cell_small}) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << std::hex << static_cast<unsigned>(c);
        }
    }
    // The rest of the Hebrew block came along; Chinese characters come one by one.
    EXPECT_NE(after.body->FindGlyphNoFallback(0x05D0), nullptr);
    EXPECT_EQ(after.body->FindGlyphNoFallback(static_cast<ImWchar>(U'们')), nullptr);

    EXPECT_TRUE(refresh_fonts(context, 1.5f));
    EXPECT_FLOAT_EQ(fonts().body->FontSize, body_font_size * 1.5f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f / 1.5f);
    EXPECT_FLOAT_EQ(font_scale(), 1.5f);
    EXPECT_NE(fonts().body->FindGlyphNoFallback(static_cast<ImWchar>(U'你')), nullptr);
    // Text measured at its size in points is as wide at either scale, give or take rounding.
    const float wide = fonts().body->CalcTextSizeA(body_font_size, FLT_MAX, 0, "Datei öffnen").x;
    EXPECT_TRUE(refresh_fonts(context, 1.0f));
    const float narrow = fonts().body->CalcTextSizeA(body_font_size, FLT_MAX, 0, "Datei öffnen").x;
    EXPECT_NEAR(wide, narrow, 3.0f);

    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
}

}  // namespace
}  // namespace trovik::ui
