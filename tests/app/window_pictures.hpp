#pragma once
// Pictures of the real window under an X server, kept for a look by eye in
// build/test-artifacts/window as {scene}_{language}.png.

#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "platform/child_process.hpp"
#include "platform/window_shell.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {

// The languages whose scripts differ most.
inline const std::vector<std::pair<const char*, app::Language>> picture_languages = {
    {"de", app::Language::German}, {"en", app::Language::English},
    {"ru", app::Language::Russian}, {"ar", app::Language::Arabic}};

// One picture per language and scene. A scene has a name, a mode and a dark flag; `prepare`
// sets the rest of its state after the language, theme and mode are set.
template <class Scene, class Prepare>
void take_window_pictures(const std::vector<Scene>& scenes, Prepare prepare) {
    TempDir data;
    ScopedEnv env({{"XDG_DATA_HOME", data.path().string()}});
    const std::filesystem::path dir = std::filesystem::path(TROVIK_BUILD_DIR) / "test-artifacts" / "window";
    std::filesystem::create_directories(dir);

    platform::WindowOptions options;
    options.title = "Trovik - PDF Tools";
    options.inner_width = 900;
    options.inner_height = 700;
    for (const auto& [code, language] : picture_languages) {
        for (const Scene& scene : scenes) {
            const app::Language lang = language;
            const Scene s = scene;
            auto factory = [lang, s, prepare](const platform::CreationContext& context)
                -> std::unique_ptr<platform::ShellApp> {
                auto app = app::create_app_state(context);
                auto* state = dynamic_cast<app::AppState*>(app.get());
                state->config.language = lang;
                state->config.theme = s.dark ? app::Theme::Dark : app::Theme::Light;
                state->mode = s.mode;
                prepare(*state, s);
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

}  // namespace trovik::test
