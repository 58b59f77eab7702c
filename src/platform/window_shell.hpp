#pragma once
// The native window with its OpenGL-painted content and its event loop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;
struct ImFontAtlas;
struct GLFWwindow;

namespace trovik::platform {

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct WindowOptions {
    std::string title;
    float inner_width = 0;   // logical points
    float inner_height = 0;
    std::optional<WindowIcon> icon;
    // When given, called once the first frame shows; the icon it gives replaces `icon`.
    std::function<std::optional<WindowIcon>()> load_icon;
    // The toolkit's font atlas, when the caller made it (it must outlive the run); otherwise the
    // toolkit's context makes its own.
    ImFontAtlas* font_atlas = nullptr;
    // Called between frames with the pixels per point of the window's monitor; true when it has
    // rebuilt the toolkit's font atlas, which the renderer then uploads again. A frame after which
    // it rebuilt is drawn again before it is shown (it met characters the atlas lacked).
    std::function<bool(ImGuiContext* context, float scale)> refresh_fonts;
};

// What the shell hands the application each frame.
struct FrameInput {
    ImGuiContext* context = nullptr;
    // Paths dropped on the window since the previous frame, in the order they arrived.
    std::span<const std::filesystem::path> dropped_files;
};

// The application object the shell drives: one update() a frame.
class ShellApp {
public:
    virtual ~ShellApp() = default;
    virtual void update(const FrameInput& frame) = 0;
};

struct CreationContext {
    ImGuiContext* context = nullptr;  // current, with io.IniFilename already set
};

// Called once after the toolkit context and its backends exist and before the first frame:
// the factory may add fonts to the atlas, which the renderer uploads on the first frame.
using AppFactory = std::function<std::unique_ptr<ShellApp>(const CreationContext&)>;

// Opens the main window and runs it until the user closes it. `app_name` names the per-user
// data folder where the shell keeps the window geometry and the toolkit's widget memory.
//
// The window appears with its first frame drawn. The toolkit works in points: its display size,
// the pointer and the fonts follow the monitor's content scale, and change when it changes.
// Keyboard navigation is on. Presses of keys and buttons that reached the window while one of
// the desktop's dialogs was open are dropped (file_dialogs.hpp).
std::expected<void, std::string> run_window_shell(std::string_view app_name,
                                                  const WindowOptions& options,
                                                  const AppFactory& factory);

// For tests of the shell itself (the program always uses run_window_shell): the same window,
// storage and frame loop, but a fixed number of frames drawn without waiting for input, and the
// last frame's pixels read back.
struct ScriptedRun {
    int frames = 3;
    // Called before each frame reads its events, with the frame's index: may feed the window
    // what a person would (drops, input through the window's callbacks).
    std::function<void(GLFWwindow* window, int frame)> before_frame;
};

struct FramePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

std::expected<FramePixels, std::string> run_window_shell_scripted(std::string_view app_name,
                                                                  const WindowOptions& options,
                                                                  const AppFactory& factory,
                                                                  const ScriptedRun& script);

// The per-user data folder of an application ($XDG_DATA_HOME/{app_name}, else
// ~/.local/share/{app_name}); created when missing.
std::expected<std::filesystem::path, std::string> user_data_dir(std::string_view app_name);

}  // namespace trovik::platform
