// Pictures of the Split and Organize panels in the real window under an X server: ranges marked
// on the grid, and a page in the middle of a drag, in the languages whose scripts differ most.
// They are kept for a look by eye; the test checks that each one was drawn.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <fmt/format.h>

#include "app/app_state.hpp"
#include "app/status_texts.hpp"
#include "platform/child_process.hpp"
#include "platform/window_shell.hpp"
#include "platform/x_display.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

struct Scene {
    const char* name;
    app::Mode mode;
    bool dark = false;
    bool many_ranges = false;
    bool short_document = false;  // the whole panel fits: buttons and status line in view
};

void fill(app::AppState& state, const Scene& scene) {
    const app::UiTexts& texts = app::ui_texts(state.config.language);
    // As a drag leaves it: page 1 carried two cells on, the button still down.
    state.organize_file = "/home/anna/Scans/Vertrag gescannt.pdf";
    state.page_order = {2, 3, 1, 4, 5, 6, 7, 8, 9};
    state.dragged_index = 2;
    state.organize_status = app::fill_page_count(texts.loaded_pages, 9);
    state.split_file = "/home/anna/Berichte/Jahresbericht 2026.pdf";
    state.split_page_count = 14;
    state.split_ranges = {{1, 3}, {4, 4}, {6, 9}, {8, 12}};
    if (scene.short_document) {
        state.split_page_count = 6;
        state.split_ranges = {{1, 2}, {4, 6}};
        state.split_status = "✅ 2 Dateien erstellt";
        return;
    }
    if (scene.many_ranges) {
        for (std::uint64_t p = 1; p <= 8; ++p) state.split_ranges.push_back({p, p});
    }
    state.split_status = app::fill_page_count(texts.loaded_pages, 14);
}

TEST(SplitOrganizePictures, RangesAndADragInFourLanguages) {
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    const std::vector<Scene> scenes = {
        {"split_ranges", app::Mode::Split},
        {"split_short", app::Mode::Split, false, false, true},
        {"split_many_ranges", app::Mode::Split, false, true},
        {"organize_drag", app::Mode::Organize},
        {"organize_drag_dark", app::Mode::Organize, true},
    };
    const std::vector<std::pair<const char*, app::Language>> languages = {
        {"de", app::Language::German}, {"en", app::Language::English},
        {"ru", app::Language::Russian}, {"ar", app::Language::Arabic}};

    TempDir data;
    ScopedEnv env({{"XDG_DATA_HOME", data.path().string()}});
    const std::filesystem::path dir = std::filesystem::path(TROVIK_BUILD_DIR) / "test-artifacts" / "window";
    std::filesystem::create_directories(dir);

    platform::WindowOptions options;
    options.title = "Trovik - PDF Tools";
    options.inner_width = 900;
    options.inner_height = 700;
    for (const auto& [code, language] : languages) {
        for (const Scene& scene : scenes) {
            const app::Language lang = language;
            const Scene s = scene;
            auto factory = [lang, s](const platform::CreationContext& context) -> std::unique_ptr<platform::ShellApp> {
                auto app = app::create_app_state(context);
                auto* state = dynamic_cast<app::AppState*>(app.get());
                state->config.language = lang;
                state->config.theme = s.dark ? app::Theme::Dark : app::Theme::Light;
                state->mode = s.mode;
                fill(*state, s);
                return app;
            };
            platform::ScriptedRun script;
            script.frames = 4;  // centred and scrolling containers settle in their second frame
            auto pixels = platform::run_window_shell_scripted("TrovikPictures", options, factory, script);
            ASSERT_TRUE(pixels.has_value()) << pixels.error();
            const std::string file = (dir / fmt::format("{}_{}.png", scene.name, code)).string();
            ASSERT_NE(stbi_write_png(file.c_str(), 900, 700, 4, pixels->rgba.data(), 900 * 4), 0) << file;
        }
    }
}

}  // namespace
}  // namespace trovik::test
