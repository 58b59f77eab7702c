// The real application in the real window under an X server, as the program starts it.
#include <gtest/gtest.h>


#include <imgui.h>
#include <stb_image_write.h>

#include "app/app_state.hpp"
#include "platform/child_process.hpp"
#include "platform/window_shell.hpp"
#include "platform/x_display.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

TEST(MainWindow, TheApplicationDrawsItsWindow) {
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    TempDir data;
    TempDir work;
    ScopedEnv env({{"XDG_DATA_HOME", data.path().string()}});
    struct WorkingDir {
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingDir() { std::filesystem::current_path(previous); }
    } restore;
    std::filesystem::current_path(work.path());  // where the settings file would be

    platform::WindowOptions options;
    options.title = "Trovik - PDF Tools";
    options.inner_width = 900;
    options.inner_height = 700;
    platform::ScriptedRun script;
    script.frames = 5;
    int vertices = 0;
    script.before_frame = [&](GLFWwindow*, int frame) {
        // What the previous frame handed the renderer.
        if (frame > 0 && ImGui::GetDrawData() != nullptr) vertices = ImGui::GetDrawData()->TotalVtxCount;
    };
    auto pixels = platform::run_window_shell_scripted("TrovikTest", options, &app::create_app_state, script);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    ASSERT_EQ(pixels->width, 900u);
    ASSERT_EQ(pixels->height, 700u);

    std::filesystem::path dir = std::filesystem::path(TROVIK_BUILD_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    ASSERT_NE(stbi_write_png((dir / "main_window.png").c_str(), 900, 700, 4, pixels->rgba.data(), 900 * 4), 0);

    // The application's panel reached the renderer (the picture is kept for a look by eye).
    EXPECT_GT(vertices, 0);
    // Nothing is written at exit.
    EXPECT_FALSE(std::filesystem::exists(work / "trovikconfig.json"));
}

}  // namespace
}  // namespace trovik::test
