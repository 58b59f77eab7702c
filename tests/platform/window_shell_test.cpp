// The real window under an X server (xvfb-run), driven by a small application of the test's own.
#include "platform/window_shell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "platform/window_icon.hpp"
#include "platform/x_display.hpp"
#include "support/temp_dir.hpp"

namespace trovik::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Everything the factory and ProbeApp observe, with one vector entry per update. It lives in the
// fixture so it outlives the app that the shell destroys.
struct Record {
    int factory_calls = 0;
    // The update count at the moment the factory ran; 0 means no frame was drawn before the app
    // existed.
    int frames_before_factory = 0;
    ImGuiContext* created_with = nullptr;
    std::string ini_file;
    std::vector<ImGuiContext*> frame_contexts;
    std::vector<std::vector<std::filesystem::path>> drops;
    int updates = 0;
    std::vector<bool> visible_at_update;
    std::vector<ImVec2> display_sizes;
    bool destroyed = false;
};

// Draws a window filling the display with text, a button and a coloured block.
class ProbeApp final : public ShellApp {
public:
    explicit ProbeApp(Record& record) : record_(record) {}
    // Lets a test confirm that the shell destroyed the app it was given.
    ~ProbeApp() override { record_.destroyed = true; }
    void update(const FrameInput& frame) override {
        ++record_.updates;
        // The current GLFW context is the shell's window, so this records whether the window was
        // shown at each update.
        record_.visible_at_update.push_back(glfwGetWindowAttrib(glfwGetCurrentContext(), GLFW_VISIBLE) != 0);
        record_.display_sizes.push_back(ImGui::GetIO().DisplaySize);
        record_.frame_contexts.push_back(frame.context);
        record_.drops.emplace_back(frame.dropped_files.begin(), frame.dropped_files.end());
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        ImGui::Text("Trovik shell probe");
        ImGui::Button("A button", ImVec2(200, 60));
        ImVec2 at = ImGui::GetCursorScreenPos();
        // The block is exactly 300 by 200 points in one flat colour, which the drawing test counts
        // pixel by pixel.
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 300, at.y + 200), IM_COL32(220, 40, 30, 255));
        ImGui::End();
    }

private:
    Record& record_;
};

class WindowShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    }

    AppFactory factory() {
        return [this](const CreationContext& creation) -> std::unique_ptr<ShellApp> {
            ++record_.factory_calls;
            // Records how many updates ran before the factory was called.
            record_.frames_before_factory = record_.updates;
            record_.created_with = creation.context;
            // The ini path the shell set up before asking for the app; an empty string stands for
            // none.
            const char* ini = ImGui::GetIO().IniFilename;
            record_.ini_file = ini != nullptr ? ini : "";
            return std::make_unique<ProbeApp>(record_);
        };
    }

    WindowOptions options() const {
        WindowOptions o;
        o.title = "Trovik - PDF Tools";
        o.inner_width = 900;
        o.inner_height = 700;
        return o;
    }

    TempDir data_;
    TempDir work_;
    // Saved widget state and window geometry land in a fresh data folder for each test.
    ScopedEnv env_{{{"XDG_DATA_HOME", data_.path().string()}}};
    Record record_;
};

std::filesystem::path artifact_dir() {
    std::filesystem::path dir = std::filesystem::path(TROVIK_BUILD_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

TEST_F(WindowShellTest, DrawsTheApplicationIntoTheWindow) {
    ScriptedRun script;
    script.frames = 4;
    std::pair<int, int> window_size{0, 0};
    // Runs before every scripted frame, so the size that remains is the one seen before the last
    // frame.
    script.before_frame = [&](GLFWwindow* window, int) {
        glfwGetWindowSize(window, &window_size.first, &window_size.second);
    };
    WindowOptions with_icon = options();
    auto png = read_file(std::filesystem::path(TROVIK_SOURCE_DIR) / "assets" / "trovik.png");
    ASSERT_TRUE(png.has_value());
    // Decodes the repository's own icon so the run also sets a window icon.
    with_icon.icon = decode_window_icon({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()});
    ASSERT_TRUE(with_icon.icon.has_value());
    auto pixels = run_window_shell_scripted("TrovikTest", with_icon, factory(), script);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();

    EXPECT_EQ(record_.factory_calls, 1);
    EXPECT_EQ(record_.frames_before_factory, 0);
    // One more than shown: the frame in which the containers settle is drawn before the window
    // appears, and the window is shown only with its first frame ready.
    EXPECT_EQ(record_.updates, 5);
    // Two hidden updates come first, matching the five updates for four scripted frames.
    EXPECT_EQ(record_.visible_at_update, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_TRUE(record_.destroyed);
    // Every frame must run in the same ImGui context that was handed to the factory.
    for (ImGuiContext* context : record_.frame_contexts) EXPECT_EQ(context, record_.created_with);
    EXPECT_EQ(window_size, std::make_pair(900, 700));

    ASSERT_EQ(pixels->width, 900u);
    ASSERT_EQ(pixels->height, 700u);
    std::filesystem::path shot = artifact_dir() / "window_shell.png";
    // The screenshot is kept in the build folder for inspection; a zero return from stbi_write_png
    // means the write failed.
    ASSERT_NE(stbi_write_png(shot.c_str(), static_cast<int>(pixels->width), static_cast<int>(pixels->height), 4,
                             pixels->rgba.data(), static_cast<int>(pixels->width * 4)),
              0);

    // Not blank: the probe's text, button and red block are all there.
    std::set<std::uint32_t> colours;
    std::size_t red = 0;
    std::size_t text = 0;  // light pixels of the two labels, in the top left corner
    for (std::uint32_t y = 0; y < pixels->height; ++y) {
        for (std::uint32_t x = 0; x < pixels->width; ++x) {
            const std::uint8_t* p = &pixels->rgba[(static_cast<std::size_t>(y) * pixels->width + x) * 4];
            // Packs RGB into one number; for example, (220, 40, 30) becomes 0xDC281E.
            colours.insert(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
            if (p[0] == 220 && p[1] == 40 && p[2] == 30) ++red;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                ++text;
                // Light pixels may appear only in the top-left area where the probe's text and
                // button label are drawn.
                EXPECT_TRUE(x < 220 && y < 90) << x << "," << y;
            }
        }
    }
    EXPECT_GE(colours.size(), 4u);
    EXPECT_GT(text, 150u);
    // 300 × 200 = 60000 pixels: the block was drawn at 1:1 scale and not clipped.
    EXPECT_EQ(red, 300u * 200u);
}

TEST_F(WindowShellTest, HandsDroppedPathsToTheNextFrameOnly) {
    const std::vector<std::filesystem::path> dropped{"/tmp/a file.pdf", "/tmp/Prüfung – März.pdf"};
    ScriptedRun script;
    script.frames = 3;
    script.before_frame = [&](GLFWwindow* window, int frame) {
        if (frame != 1) return;
        // What the window system does when a person drops two files on the window.
        GLFWdropfun callback = glfwSetDropCallback(window, nullptr);
        glfwSetDropCallback(window, callback);
        ASSERT_NE(callback, nullptr);
        std::vector<std::string> texts;
        for (const auto& path : dropped) texts.push_back(path.string());
        const char* paths[] = {texts[0].c_str(), texts[1].c_str()};
        // The non-ASCII name checks that paths survive the conversion from the C strings
        // unchanged.
        callback(window, 2, paths);
    };
    auto pixels = run_window_shell_scripted("TrovikTest", options(), factory(), script);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    // The first two frames are drawn before the window is shown.
    ASSERT_EQ(record_.drops.size(), 4u);
    EXPECT_TRUE(record_.drops[0].empty());
    EXPECT_TRUE(record_.drops[1].empty());
    EXPECT_EQ(record_.drops[2], dropped);
    EXPECT_TRUE(record_.drops[3].empty());
}

TEST_F(WindowShellTest, KeepsWidgetMemoryAndGeometryInTheDataFolder) {
    std::filesystem::path folder = data_ / "TrovikTest";
    // The destructor restores the working folder even when an ASSERT returns early.
    struct WorkingDir {
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingDir() { std::filesystem::current_path(previous); }
    } restore;
    // Running from work_ shows that imgui.ini is not written relative to the working folder, where
    // ImGui would put it by default.
    std::filesystem::current_path(work_.path());

    ScriptedRun resize;
    resize.frames = 4;
    resize.before_frame = [](GLFWwindow* window, int frame) {
        // Resizes once; the final geometry is saved when the run ends.
        if (frame == 0) glfwSetWindowSize(window, 640, 480);
    };
    auto first = run_window_shell_scripted("TrovikTest", options(), factory(), resize);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(record_.ini_file, (folder / "imgui.ini").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "imgui.ini"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "imgui.ini"));
    auto saved = nlohmann::json::parse(test::read_bytes(folder / "window.json"));
    EXPECT_EQ(saved["width"], 640);
    EXPECT_EQ(saved["height"], 480);
    EXPECT_EQ(saved["maximized"], false);

    // The next run opens with the kept size.
    std::pair<int, int> size{0, 0};
    ScriptedRun look;
    look.frames = 1;
    look.before_frame = [&](GLFWwindow* window, int) { glfwGetWindowSize(window, &size.first, &size.second); };
    auto second = run_window_shell_scripted("TrovikTest", options(), factory(), look);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(size, std::make_pair(640, 480));

    // Kept geometry that cannot be used falls back to the window options.
    for (const char* kept : {"not json", R"({"width": 20, "height": 10})", R"({"width": "wide"})", "[]"}) {
        test::write_bytes(folder / "window.json", kept);
        size = {0, 0};
        auto run = run_window_shell_scripted("TrovikTest", options(), factory(), look);
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_EQ(size, std::make_pair(900, 700)) << kept;
    }
}

TEST_F(WindowShellTest, AnApplicationThatThrowsEndsTheRunWithAnError) {
    class Throwing final : public ShellApp {
    public:
        void update(const FrameInput&) override { throw std::runtime_error("out of paper"); }
    };
    ScriptedRun script;
    script.frames = 3;
    auto result = run_window_shell_scripted("TrovikTest", options(),
                                            [](const CreationContext&) { return std::make_unique<Throwing>(); }, script);
    ASSERT_FALSE(result.has_value());
    // The exception text is reported after a fixed prefix.
    EXPECT_EQ(result.error(), "The application stopped: out of paper");
    // Everything was torn down: the next window opens normally.
    ScriptedRun again;
    again.frames = 1;
    // A normal second run shows that the window and GUI state were torn down after the throw.
    auto next = run_window_shell_scripted("TrovikTest", options(), factory(), again);
    EXPECT_TRUE(next.has_value()) << next.error();
}

TEST(WindowShellFailure, ReportsAMissingWindowSystem) {
    TempDir data;
    ScopedEnv env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                   {"XDG_DATA_HOME", data.path().string()}});
    bool factory_called = false;
    // With no display variables set, startup fails before the factory is ever called.
    auto result = run_window_shell("TrovikTest", WindowOptions{}, [&](const CreationContext&) {
        factory_called = true;
        return std::unique_ptr<ShellApp>();
    });
    ASSERT_FALSE(result.has_value());
    // rfind at position 0 checks that the message starts with this prefix.
    EXPECT_EQ(result.error().rfind("Could not start the window system: ", 0), 0u) << result.error();
    EXPECT_FALSE(factory_called);
}

TEST(UserDataDir, FollowsTheDataHomeConvention) {
    TempDir root;
    struct Case {
        std::optional<std::string> data_home;
        std::filesystem::path expected;
    };
    // An absolute XDG_DATA_HOME is used as it is; unset, empty and relative values all fall back
    // to HOME/.local/share.
    const Case cases[] = {
        {(root / "data").string(), root / "data" / "Trovik"},
        {std::nullopt, root / "home" / ".local" / "share" / "Trovik"},
        {"", root / "home" / ".local" / "share" / "Trovik"},
        {"relative/data", root / "home" / ".local" / "share" / "Trovik"},
    };
    for (const Case& c : cases) {
        ScopedEnv env({{"XDG_DATA_HOME", c.data_home}, {"HOME", (root / "home").string()}});
        auto dir = user_data_dir("Trovik");
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(*dir, c.expected);
        // The call also creates the folder.
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
    test::write_bytes(root / "file", "x");
    // A data home that is a plain file makes the folder impossible to create, and the error must
    // carry the OS error number.
    ScopedEnv env({{"XDG_DATA_HOME", (root / "file").string()}});
    auto blocked = user_data_dir("Trovik");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_NE(blocked.error().find("(os error"), std::string::npos) << blocked.error();
}

}  // namespace
}  // namespace trovik::platform
