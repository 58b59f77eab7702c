// Pictures of the real window under an X server in every mode and with every floating window,
// in the languages whose scripts differ most. They are kept for a look by eye; the test checks
// that each one was drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_state.hpp"
#include "app/window_pictures.hpp"
#include "platform/x_display.hpp"
#include "ui/ui.hpp"

namespace trovik::test {
namespace {

// Scenes are written as positional aggregates, so this field order is the order the initializers
// below follow.
struct Scene {
    const char* name;
    app::Mode mode;
    bool about = false;
    bool settings = false;
    bool guide = false;
    // Adds 25 rows on top of what `fill` sets.
    bool many_files = false;  // enough rows that the list scrolls
    bool dark = false;
};

// A state as a person would have it after some work: lists filled, results shown.
void fill(app::AppState& state) {
    // Every panel and status line gets text, so each mode draws its loaded view rather than an
    // empty one.
    state.merge_files = {"/home/anna/Rechnungen/Rechnung-2026-01.pdf", "/home/anna/Verträge/Mietvertrag.pdf",
                         "/home/anna/scan 3.pdf"};
    state.merge_status = "✅ Erfolgreich gespeichert: /home/anna/merged.pdf";
    state.create_files = {"/home/anna/Bilder/Urlaub.jpg", "/home/anna/notiz.txt"};
    state.create_status = "❌ Fehler: Keine Dateien";
    state.split_status = "Geladen: 12 Seiten";
    state.organize_status = "Geladen: 3 Seiten";
    state.convert_status = "✅ Erfolgreich: /home/anna/converted.txt";
}

TEST(WindowPictures, EveryModeAndWindowInFourLanguages) {
    // Skipped, not failed, when no X server can be reached.
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    // Trailing booleans follow the field order `about`, `settings`, `guide`, `many_files`, `dark`;
    // for example, "merge_many_dark" sets the last two.
    const std::vector<Scene> scenes = {
        {"merge", app::Mode::Merge},       {"split", app::Mode::Split},
        {"organize", app::Mode::Organize}, {"convert", app::Mode::Convert},
        {"create", app::Mode::Create},     {"about", app::Mode::Merge, true, false, false},
        {"settings", app::Mode::Merge, false, true, false}, {"guide", app::Mode::Merge, false, false, true},
        {"merge_many_dark", app::Mode::Merge, false, false, false, true, true},
        {"create_many", app::Mode::Create, false, false, false, true, false},
    };
    // Runs after the language, theme and mode are set, once per language and scene.
    take_window_pictures(scenes, [](app::AppState& state, const Scene& s) {
        state.show_about = s.about;
        state.show_settings = s.settings;
        state.show_guide = s.guide;
        fill(state);
        if (s.many_files) {
            // With the rows from `fill` this gives 28 merge files and 27 create files.
            for (int i = 1; i <= 25; ++i) {
                state.merge_files.push_back(fmt::format("/home/anna/Scans/Seite {:02}.pdf", i));
                state.create_files.push_back(fmt::format("/home/anna/Fotos/Bild {:02}.png", i));
            }
        }
    });
}

// The About window drawn over two different busy panels: whatever lies under it, every pixel
// inside its frame is the same, in the light and the dark theme. The pictures are kept beside
// the others.
TEST(WindowPictures, TheAboutWindowHidesThePanelUnderIt) {
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    TempDir data;
    ScopedEnv env({{"XDG_DATA_HOME", data.path().string()}});
    const std::filesystem::path dir = std::filesystem::path(TROVIK_BUILD_DIR) / "test-artifacts" / "window";
    std::filesystem::create_directories(dir);
    platform::WindowOptions options;
    options.title = "Trovik - PDF Tools";
    options.inner_width = 900;
    options.inner_height = 700;

    // One run's frame together with the About window's rectangle from that same frame.
    struct Shot {
        platform::FramePixels pixels;
        ui::Rect about;
    };
    // Draws four frames with About open over a filled panel in the given mode and theme, saves the
    // picture, then reads the window's place.
    const auto shoot = [&](app::Mode mode, bool dark, const std::string& name) -> Shot {
        auto factory = [mode, dark](const platform::CreationContext& context) -> std::unique_ptr<platform::ShellApp> {
            auto app = app::create_app_state(context);
            auto* state = dynamic_cast<app::AppState*>(app.get());
            state->config.language = app::Language::English;
            state->config.theme = dark ? app::Theme::Dark : app::Theme::Light;
            state->mode = mode;
            fill(*state);
            for (int i = 1; i <= 25; ++i) {
                state->merge_files.push_back(fmt::format("/home/anna/Scans/Seite {:02}.pdf", i));
                state->create_files.push_back(fmt::format("/home/anna/Fotos/Bild {:02}.png", i));
            }
            state->show_about = true;
            return app;
        };
        platform::ScriptedRun script;
        script.frames = 4;
        auto pixels = platform::run_window_shell_scripted("TrovikPictures", options, factory, script);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        // On failure the error is already recorded, and a default Shot is returned.
        if (!pixels) return {};
        const std::string file = (dir / fmt::format("{}.png", name)).string();
        EXPECT_NE(stbi_write_png(file.c_str(), 900, 700, 4, pixels->rgba.data(), 900 * 4), 0) << file;
        // The facade's registry still holds the last frame drawn.
        ui::Rect about;
        for (const ui::WidgetRecord& w : ui::recorded_widgets()) {
            // If several records match, the last one wins.
            if (w.kind == ui::WidgetKind::Window && w.text == "About Trovik") about = w.rect;
        }
        return {std::move(*pixels), about};
    };

    for (bool dark : {false, true}) {
        const std::string theme = dark ? "dark" : "light";
        // Same theme, different panels under the window.
        const Shot merge = shoot(app::Mode::Merge, dark, "about_over_merge_" + theme);
        const Shot create = shoot(app::Mode::Create, dark, "about_over_create_" + theme);
        ASSERT_EQ(merge.pixels.width, 900u);
        ASSERT_EQ(create.pixels.width, 900u);
        ASSERT_GT(merge.about.width(), 0) << theme;
        // Both runs must place the window identically, or the pixel comparison below would cover
        // different areas.
        ASSERT_EQ(merge.about, create.about) << theme;
        // Inside the window's one-point border.
        const int x0 = static_cast<int>(merge.about.min.x) + 1;
        // The upper bounds are exclusive: for min.x 300 and max.x 600, columns 301 to 598 are
        // compared.
        const int x1 = static_cast<int>(merge.about.max.x) - 1;
        const int y0 = static_cast<int>(merge.about.min.y) + 1;
        const int y1 = static_cast<int>(merge.about.max.y) - 1;
        int differing = 0;
        int panel_differs = 0;
        for (int y = 0; y < 700; ++y) {
            for (int x = 0; x < 900; ++x) {
                // Byte offset of the pixel in a 900-wide RGBA frame: (x 10, y 2) gives
                // (2·900+10)·4 = 7240.
                const std::size_t at = (static_cast<std::size_t>(y) * 900 + static_cast<std::size_t>(x)) * 4;
                // Compares only the three colour bytes and leaves alpha out.
                const bool same = std::equal(merge.pixels.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                             merge.pixels.rgba.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                             create.pixels.rgba.begin() + static_cast<std::ptrdiff_t>(at));
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (!same && inside) ++differing;
                if (!same && !inside) ++panel_differs;
            }
        }
        // If the panels were nearly alike, a clean result inside the window would show nothing.
        EXPECT_GT(panel_differs, 1000) << theme << ": the two panels must differ for the test to show anything";
        EXPECT_EQ(differing, 0) << theme << ": pixels of the panel show through the About window";
    }
}

}  // namespace
}  // namespace trovik::test
