// Pictures of the real window under an X server in every mode and with every floating window,
// in the languages whose scripts differ most. They are kept for a look by eye; the test checks
// that each one was drawn.
#include <gtest/gtest.h>

#include <imgui.h>
#include <stb_image_write.h>

#include <fmt/format.h>

#include "app/app_state.hpp"
#include "platform/window_shell.hpp"
#include "platform/x_display.hpp"
#include "platform/child_process.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

struct Scene {
    const char* name;
    app::Mode mode;
    bool about = false;
    bool settings = false;
    bool guide = false;
    bool many_files = false;  // enough rows that the list scrolls
    bool dark = false;
};

// A state as a person would have it after some work: lists filled, results shown.
void fill(app::AppState& state) {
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
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    const std::vector<Scene> scenes = {
        {"merge", app::Mode::Merge},       {"split", app::Mode::Split},
        {"organize", app::Mode::Organize}, {"convert", app::Mode::Convert},
        {"create", app::Mode::Create},     {"about", app::Mode::Merge, true, false, false},
        {"settings", app::Mode::Merge, false, true, false}, {"guide", app::Mode::Merge, false, false, true},
        {"merge_many_dark", app::Mode::Merge, false, false, false, true, true},
        {"create_many", app::Mode::Create, false, false, false, true, false},
    };
    const std::vector<std::pair<const char*, app::Language>> languages = {
        {"de", app::Language::German}, {"en", app::Language::English},
        {"ru", app::Language::Russian}, {"ar", app::Language::Arabic}};

    TempDir data;
    TempDir work;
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
                state->show_about = s.about;
                state->show_settings = s.settings;
                state->show_guide = s.guide;
                fill(*state);
                if (s.many_files) {
                    for (int i = 1; i <= 25; ++i) {
                        state->merge_files.push_back(fmt::format("/home/anna/Scans/Seite {:02}.pdf", i));
                        state->create_files.push_back(fmt::format("/home/anna/Fotos/Bild {:02}.png", i));
                    }
                }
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
