// The status lines and fixed texts, and the glyphs the first atlas holds for everything the
// window draws.
#include "app/status_texts.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "app/app_harness.hpp"
#include "ui/emoji.hpp"
#include "ui/fonts.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;

TEST(StatusTexts, PageCountFillsEveryPlaceholder) {
    EXPECT_EQ(fill_page_count("Loaded: {} pages", 12), "Loaded: 12 pages");
    EXPECT_EQ(fill_page_count("{} / {}", 0), "0 / 0");
    EXPECT_EQ(fill_page_count("no placeholder", 5), "no placeholder");
    EXPECT_EQ(fill_page_count("{}", 18446744073709551615u), "18446744073709551615");
}

// A text with each "{}" filled by plain letters, as a file name or a count would fill it.
std::string filled(std::string_view text) {
    std::string out(text);
    for (std::size_t at = out.find("{}"); at != std::string::npos; at = out.find("{}")) out.replace(at, 2, "x");
    return out;
}

// The atlas the window starts with, built from interface_texts alone: a text drawn later whose
// character is missing here shows a box until the atlas is rebuilt.
struct FirstAtlas {
    ImFontAtlas atlas;
    ui::FontSet set;
};

const FirstAtlas& first_atlas() {
    static const std::unique_ptr<FirstAtlas> built = [] {
        auto b = std::make_unique<FirstAtlas>();
        b->set = ui::build_fonts(b->atlas, platform::find_font_files(), interface_texts());
        return b;
    }();
    return *built;
}

// Every text of the last frame that lacks a glyph in the first atlas, with the character.
std::vector<std::string> missing_glyphs(const test::UiDriver& ui) {
    const ImFont* font = first_atlas().set.body;
    std::vector<std::string> missing;
    for (const auto& w : ui.widgets()) {
        for (char32_t c : ui::decode_utf8(ui::display_text(w.text))) {
            if (c == '\n' || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
            missing.push_back(fmt::format("U+{:04X} of \"{}\"", static_cast<unsigned>(c), w.text));
        }
    }
    return missing;
}

// Every mode's loaded view, every status line and the three windows, in every language: nothing
// the window draws may wait for a glyph.
TEST(StatusTexts, EverythingDrawnHasItsGlyphInTheFirstAtlas) {
    ASSERT_NE(first_atlas().set.body, nullptr);
    for (std::size_t l = 0; l < language_count; ++l) {
        AppHarness app(test::config_in(static_cast<Language>(l)));
        AppState& state = app.state;
        state.merge_files = {"/d/a.pdf"};
        state.create_files = {"/d/b.png"};
        state.convert_file = "/d/c.pdf";
        state.split_file = "/d/d.pdf";
        state.split_page_count = 3;
        state.split_ranges = {{1, 2}};
        state.organize_file = "/d/e.pdf";
        state.page_order = {1, 2, 3};
        state.show_about = state.show_settings = state.show_guide = true;
        state.settings_error = "x";
        for (Mode mode : {Mode::Merge, Mode::Split, Mode::Organize, Mode::Convert, Mode::Create}) {
            for (std::string_view status : status_texts) {
                state.mode = mode;
                state.merge_status = state.split_status = state.organize_status = state.convert_status =
                    state.create_status = filled(status);
                app.ui.frame(2);
                EXPECT_EQ(missing_glyphs(app.ui), std::vector<std::string>{})
                    << "language " << l << ", mode " << static_cast<int>(mode);
            }
        }
    }
}

}  // namespace
}  // namespace trovik::app
