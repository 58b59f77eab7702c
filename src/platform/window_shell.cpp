/*
 * Runs the application's main window: GLFW makes the window and its OpenGL context, ImGui draws
 * into it, and an event loop calls the application's update once a frame. A LoopState reached
 * through the window's user pointer is where the GLFW callbacks leave their effects: a count of
 * frames still to draw, dropped paths, the last normal geometry and a flag that mutes presses. The
 * loop polls while frames are pending and otherwise waits for events, so an idle window draws
 * nothing. Window geometry is read from window.json in the user data folder at start and written
 * back every 30 seconds and at exit, beside ImGui's own ini file.
 */
#include "platform/window_shell.hpp"

#include <cfloat>
#include <chrono>
#include <climits>
#include <exception>
#include <utility>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <nlohmann/json.hpp>

#include "platform/file_dialogs.hpp"
#include "platform/files.hpp"
#include "platform/window_shell_x11.hpp"

namespace trovik::platform {

namespace {

// Frames drawn after each burst of input: ImGui settles hover and click state over a couple of
// frames, and a frame must follow the last event of a burst.
constexpr int frames_after_input = 3;
// How often the shell's own storage (window geometry, widget memory) is written while running.
constexpr double auto_save_seconds = 30.0;
const ImVec4 clear_colour{0.06f, 0.06f, 0.06f, 1.0f};

constexpr char geometry_file_name[] = "window.json";
constexpr char widget_file_name[] = "imgui.ini";

// One message shared by the error callback and the reports built from it; only the latest GLFW
// error is kept.
std::string& last_glfw_error() {
    static std::string text;
    return text;
}

void on_glfw_error(int /*code*/, const char* description) {
    last_glfw_error() = description != nullptr ? description : "unknown error";
}

std::string glfw_reason() {
    return last_glfw_error().empty() ? std::string("no reason given") : last_glfw_error();
}

// Dropped paths arrive as char strings; on Windows they are read as UTF-8 so non-ASCII names
// survive, elsewhere the bytes are kept unchanged.
std::filesystem::path path_from_utf8(const char* text) {
#ifdef _WIN32
    std::u8string utf8(reinterpret_cast<const char8_t*>(text));
    return std::filesystem::path(utf8);
#else
    return std::filesystem::path(std::string(text));  // file names are bytes here
#endif
}

// The window's normal (not maximized) place and size in logical points, as kept between runs.
struct Geometry {
    int x = 0;
    int y = 0;
    // Set only when both x and y were read or measured; otherwise the window system places the
    // window.
    bool has_position = false;
    int width = 0;
    int height = 0;
    bool maximized = false;
};

// Accepted range for a restored width or height; a file outside it is ignored whole. E.g. a width
// of 150 fails, so the size from the options is used.
constexpr int smallest_side = 200;
constexpr int largest_side = 16384;

// Returns nullopt for a missing, unparsable or out-of-range file, so a damaged file only costs the
// saved geometry. Parsing runs with exceptions off and yields a discarded value on bad text, which
// is not an object.
std::optional<Geometry> read_geometry(const std::filesystem::path& file) {
    auto text = read_file(file);
    if (!text) return std::nullopt;
    nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto integer = [&](const char* key) -> std::optional<int> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) return std::nullopt;
        auto value = it->get<long long>();
        // Values beyond a quarter of int's range count as absent, so the cast below cannot change
        // them.
        if (value < INT_MIN / 4 || value > INT_MAX / 4) return std::nullopt;
        return static_cast<int>(value);
    };
    auto width = integer("width");
    auto height = integer("height");
    if (!width || !height || *width < smallest_side || *height < smallest_side ||
        *width > largest_side || *height > largest_side) {
        return std::nullopt;
    }
    Geometry geometry;
    geometry.width = *width;
    geometry.height = *height;
    auto x = integer("x");
    auto y = integer("y");
    if (x && y) {
        geometry.x = *x;
        geometry.y = *y;
        geometry.has_position = true;
    }
    auto maximized = json.find("maximized");
    // Anything but a JSON true, including a missing key, means not maximized.
    geometry.maximized = maximized != json.end() && maximized->is_boolean() && maximized->get<bool>();
    return geometry;
}

void write_geometry(const std::filesystem::path& file, const Geometry& geometry) {
    // ordered_json keeps keys in insertion order, so the file reads x, y, width, height,
    // maximized; x and y are left out when no position is known.
    nlohmann::ordered_json json;
    if (geometry.has_position) {
        json["x"] = geometry.x;
        json["y"] = geometry.y;
    }
    json["width"] = geometry.width;
    json["height"] = geometry.height;
    json["maximized"] = geometry.maximized;
    // The shell's own storage: a failed write only means the next start uses the defaults.
    (void)write_file_atomically(file, json.dump(2) + "\n");
}

// A restored position is used only when the window's top left corner lands on a monitor, so a
// window last seen on a screen that is gone does not open out of sight.
bool position_on_a_monitor(int x, int y) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0, mw = 0, mh = 0;
        glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
        // The corner must also sit at least 40 units inside the work area's right and bottom
        // edges. E.g. a 1920x1080 work area at 0,0 takes x up to 1879 and y up to 1039.
        if (x >= mx && y >= my && x < mx + mw - 40 && y < my + mh - 40) return true;
    }
    return false;
}

// What the window callbacks share with the loop.
struct LoopState {
    // Starts at the full count so the first frames draw without waiting for input.
    int pending_frames = frames_after_input;
    // While set, presses and typed characters go nowhere (releases still do, so no key sticks).
    bool input_muted = false;
    std::vector<std::filesystem::path> incoming_drops;
    Geometry normal;  // last place and size while neither maximized nor iconified
    // False until a normal-state size has been measured or the restored geometry adopted; storage
    // is written only once it is true.
    bool geometry_known = false;
};

// Valid only after run has set the user pointer to its LoopState; every callback goes through
// here.
LoopState& loop_state(GLFWwindow* window) {
    return *static_cast<LoopState*>(glfwGetWindowUserPointer(window));
}

// Any event restarts the count, so the loop polls for a few more frames instead of waiting.
void wake(GLFWwindow* window) { loop_state(window).pending_frames = frames_after_input; }

bool in_normal_state(GLFWwindow* window) {
    return glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == 0 &&
           glfwGetWindowAttrib(window, GLFW_ICONIFIED) == 0;
}

float content_scale(GLFWwindow* window) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetWindowContentScale(window, &sx, &sy);
    return sx > 0.0f ? sx : 1.0f;
}

// The toolkit works in points: its display and the pointer are given in them, and the renderer
// scales points to the window's pixels.
void to_points(GLFWwindow* window) {
    int width = 0, height = 0, fb_width = 0, fb_height = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetFramebufferSize(window, &fb_width, &fb_height);
    // A minimized or zero-sized window leaves the values the backend set.
    if (width <= 0 || height <= 0 || fb_width <= 0 || fb_height <= 0) return;
    // E.g. a 1600x1200 window with a 1600x1200 framebuffer and content scale 2: pixels_per_unit is
    // 1 and units_per_point 2, so the display is 800x600 points, the framebuffer scale 2 and the
    // pointer halved. Where the framebuffer is already twice the window, units_per_point is 1 and
    // nothing is divided.
    const float pixels_per_unit = static_cast<float>(fb_width) / static_cast<float>(width);
    const float units_per_point = content_scale(window) / pixels_per_unit;
    if (!(units_per_point > 0.0f)) return;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width) / units_per_point, static_cast<float>(height) / units_per_point);
    io.DisplayFramebufferScale =
        ImVec2(static_cast<float>(fb_width) / io.DisplaySize.x, static_cast<float>(fb_height) / io.DisplaySize.y);
    if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX) {
        io.MousePos = ImVec2(io.MousePos.x / units_per_point, io.MousePos.y / units_per_point);
    }
}

void remember_normal_geometry(GLFWwindow* window) {
    // Maximized or iconified sizes are not the ones to restore, so they leave the stored geometry
    // alone.
    if (!in_normal_state(window)) return;
    LoopState& state = loop_state(window);
    float scale = content_scale(window);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;
    // The size is stored in points, rounded: a 1800-unit width at scale 1.5 is stored as 1200. The
    // position stays in the window system's units, as glfwSetWindowPos takes it back.
    state.normal.width = static_cast<int>(static_cast<float>(width) / scale + 0.5f);
    state.normal.height = static_cast<int>(static_cast<float>(height) / scale + 0.5f);
    int x = 0, y = 0;
    glfwGetWindowPos(window, &x, &y);
    state.normal.x = x;
    state.normal.y = y;
    state.normal.has_position = true;
    state.geometry_known = true;
}

// Input reaches the toolkit only while its backend runs and no dialog has the window.
bool muted(GLFWwindow* window) {
    return loop_state(window).input_muted || ImGui::GetCurrentContext() == nullptr ||
           ImGui::GetIO().BackendPlatformUserData == nullptr;
}

bool backend_running() {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().BackendPlatformUserData != nullptr;
}

// The toolkit's backend is started without callbacks of its own: these hand it the input,
// unless it is being dropped.
void install_callbacks(GLFWwindow* window) {
    // Releases pass even while muted, so a button held when a dialog opened is not left down in
    // the toolkit; the key callback follows the same rule.
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
        wake(w);
        if (backend_running() && (action == GLFW_RELEASE || !muted(w))) {
            ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
        }
    });
    // Scrolling and characters have no release to balance, so muting drops them outright.
    glfwSetScrollCallback(window, [](GLFWwindow* w, double dx, double dy) {
        wake(w);
        if (!muted(w)) ImGui_ImplGlfw_ScrollCallback(w, dx, dy);
    });
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        wake(w);
        if (backend_running() && (action == GLFW_RELEASE || !muted(w))) {
            ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
        }
    });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int c) {
        wake(w);
        if (!muted(w)) ImGui_ImplGlfw_CharCallback(w, c);
    });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
        wake(w);
        if (backend_running()) ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
        wake(w);
        if (backend_running()) ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    });
    // These events only need a fresh frame; the loop reads the new sizes and pointer itself.
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float, float) { wake(w); });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { wake(w); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { wake(w); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { wake(w); });
    // Size and position changes refresh the saved normal geometry as they happen; a move alone
    // does not wake the loop.
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) {
        remember_normal_geometry(w);
        wake(w);
    });
    glfwSetWindowPosCallback(window, [](GLFWwindow* w, int, int) { remember_normal_geometry(w); });
    // Drops while muted are discarded; otherwise the paths are queued for the next frame.
    glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
        LoopState& state = loop_state(w);
        wake(w);
        if (state.input_muted) return;
        for (int i = 0; i < count; ++i) {
            if (paths[i] != nullptr) state.incoming_drops.push_back(path_from_utf8(paths[i]));
        }
    });
}

class GlfwSession {
public:
    // The error callback goes in before glfwInit so an init failure leaves its reason; the old
    // text is cleared so a stale message is not reported.
    GlfwSession() {
        glfwSetErrorCallback(on_glfw_error);
        last_glfw_error().clear();
        ok_ = glfwInit() == GLFW_TRUE;
    }
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
    ~GlfwSession() {
        if (ok_) glfwTerminate();
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

struct WindowDeleter {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<GLFWwindow, WindowDeleter>;

struct CreatedWindow {
    WindowHandle window;
    const char* glsl_version = nullptr;
};

std::expected<CreatedWindow, std::string> create_window(std::string_view app_name,
                                                        const WindowOptions& options,
                                                        const std::optional<Geometry>& restored) {
    std::string class_name(app_name);
    std::string title = options.title;
    // Defaults are 900x700 points; a restored size wins over the options.
    float width = options.inner_width > 0 ? options.inner_width : 900.0f;
    float height = options.inner_height > 0 ? options.inner_height : 700.0f;
    if (restored) {
        width = static_cast<float>(restored->width);
        height = static_cast<float>(restored->height);
    }

    // OpenGL 3.3 core where the driver has it, else any 3.0 context.
    struct Attempt {
        int major;
        int minor;
        bool core;
        const char* glsl;
    };
    constexpr Attempt attempts[] = {{3, 3, true, "#version 330 core"}, {3, 0, false, "#version 130"}};
    for (const Attempt& attempt : attempts) {
        // Hints are reset for each attempt, so the core-profile hint of the first does not carry
        // into the 3.0 request.
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // placed before it is shown
        glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // the size is in logical points
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, attempt.major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, attempt.minor);
        if (attempt.core) glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        if (!class_name.empty()) {
            glfwWindowHintString(GLFW_X11_CLASS_NAME, class_name.c_str());
            glfwWindowHintString(GLFW_X11_INSTANCE_NAME, class_name.c_str());
        }
        GLFWwindow* window = glfwCreateWindow(static_cast<int>(width + 0.5f), static_cast<int>(height + 0.5f),
                                              title.c_str(), nullptr, nullptr);
        if (window != nullptr) return CreatedWindow{WindowHandle(window), attempt.glsl};
    }
    return std::unexpected(
        fmt::format("Could not create the main window with an OpenGL 3 context: {}", glfw_reason()));
}

void set_icon(GLFWwindow* window, const std::optional<WindowIcon>& icon) {
    // A missing icon, a side of 0 or above 4096, or a pixel buffer whose length is not
    // width*height*4 leaves the window's icon unchanged.
    if (!icon || icon->width == 0 || icon->height == 0 || icon->width > 4096 || icon->height > 4096 ||
        icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4) {
        return;
    }
    GLFWimage image;
    image.width = static_cast<int>(icon->width);
    image.height = static_cast<int>(icon->height);
    // GLFW copies the pixels and does not write them.
    image.pixels = const_cast<unsigned char*>(icon->rgba.data());
    glfwSetWindowIcon(window, 1, &image);
}

// Returns an empty FramePixels for a zero-sized framebuffer. Reads from the current context, so
// present and the first frame call it before the swap.
FramePixels read_back(GLFWwindow* window) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    FramePixels pixels;
    if (width <= 0 || height <= 0) return pixels;
    pixels.width = static_cast<std::uint32_t>(width);
    pixels.height = static_cast<std::uint32_t>(height);
    std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    pixels.rgba.resize(bottom_up.size());
    // OpenGL returns the bottom row first; rows are flipped so the top comes first. E.g. with
    // height 3, output row 0 is read row 2.
    for (int y = 0; y < height; ++y) {
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)),
                    row, pixels.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    }
    return pixels;
}

// Tears the toolkit down in the right order, also when the application throws.
class ToolkitSession {
public:
    explicit ToolkitSession(ImFontAtlas* atlas) { context_ = ImGui::CreateContext(atlas); }
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;
    // Shuts down in reverse order of start, and only the backends that did start, so a failed
    // start still tears down what it made.
    ~ToolkitSession() {
        if (renderer_) ImGui_ImplOpenGL3_Shutdown();
        if (platform_) ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(context_);  // writes the widget memory
    }
    ImGuiContext* context() const { return context_; }
    bool start(GLFWwindow* window, const char* glsl_version) {
        // false: the backend installs no GLFW callbacks of its own; install_callbacks forwards
        // input instead.
        platform_ = ImGui_ImplGlfw_InitForOpenGL(window, false);
        if (!platform_) return false;
        renderer_ = ImGui_ImplOpenGL3_Init(glsl_version);
        return renderer_;
    }

private:
    ImGuiContext* context_ = nullptr;
    bool platform_ = false;
    bool renderer_ = false;
};

std::expected<FramePixels, std::string> run(std::string_view app_name, const WindowOptions& options,
                                            const AppFactory& factory, const ScriptedRun* script) {
    // The shell's storage is a convenience: without a data folder it runs with no memory.
    std::optional<std::filesystem::path> storage;
    // A failed folder lookup leaves storage empty: no geometry is read or written, and no ini file
    // is used.
    if (auto dir = user_data_dir(app_name)) storage = *dir;
    std::optional<Geometry> restored;
    if (storage) restored = read_geometry(*storage / geometry_file_name);

    LoopState state;  // outlives the window, whose callbacks point at it
    // Made before the window, so the window is destroyed before glfwTerminate runs.
    GlfwSession glfw;
    if (!glfw.ok()) return std::unexpected(fmt::format("Could not start the window system: {}", glfw_reason()));

    auto created = create_window(app_name, options, restored);
    if (!created) return std::unexpected(created.error());
    GLFWwindow* window = created->window.get();

    // Set before any callback is installed, since each one dereferences it.
    glfwSetWindowUserPointer(window, &state);
    if (restored && restored->has_position && position_on_a_monitor(restored->x, restored->y)) {
        glfwSetWindowPos(window, restored->x, restored->y);
    }
    set_icon(window, options.icon);
    install_callbacks(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    // The toolkit keeps the pointer: the string lives until the context is destroyed.
    std::string widget_file = storage ? (*storage / widget_file_name).string() : std::string();
    FramePixels last_frame;
    {
        // Everything in this block is destroyed before last_frame is returned, the widget memory
        // being written on the way.
        ToolkitSession toolkit(options.font_atlas);
        std::unique_ptr<ShellApp> app;  // goes before the toolkit context it may refer to
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = widget_file.empty() ? nullptr : widget_file.c_str();
        io.IniSavingRate = static_cast<float>(auto_save_seconds);
        // Returning here still runs the toolkit's destructor, shutting down whichever backend did
        // start.
        if (!toolkit.start(window, created->glsl_version)) {
            return std::unexpected(std::string("Could not start the renderer of the main window"));
        }

        app = factory(CreationContext{toolkit.context()});
        // Set after the factory, so keyboard navigation is on whatever the factory did to
        // ConfigFlags.
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        // File dialogs are parented to this window while it runs; ParentReset clears that on any
        // exit from the block, thrown or not.
        set_dialog_parent(native_window_handle(window));
        struct ParentReset {
            ~ParentReset() { set_dialog_parent(0); }
        } parent_reset;

        // Measures the current geometry first. The maximized flag is read live while the size
        // stays the normal one, so a maximized window restores its earlier normal size.
        auto save_storage = [&] {
            remember_normal_geometry(window);
            if (storage && state.geometry_known) {
                Geometry geometry = state.normal;
                geometry.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) != 0;
                write_geometry(*storage / geometry_file_name, geometry);
            }
        };

        bool texture_made = false;  // the renderer makes it in its first frame
        auto refresh_fonts = [&] {
            // False when no callback is given or it reported no rebuild.
            if (!options.refresh_fonts || !options.refresh_fonts(toolkit.context(), content_scale(window))) {
                return false;
            }
            // Before the first frame the renderer has not uploaded the atlas and builds it then;
            // after that the old texture must be replaced.
            if (texture_made) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            }
            return true;
        };
        std::uint64_t dialogs_seen = dialogs_closed();
        std::vector<std::filesystem::path> frame_drops;
        auto run_frame = [&] {
            // Moving the drops out leaves the queue empty for the callbacks, while frame_drops
            // keeps them alive for the span handed to update.
            frame_drops = std::exchange(state.incoming_drops, {});
            ImGui_ImplOpenGL3_NewFrame();
            texture_made = true;
            ImGui_ImplGlfw_NewFrame();
            to_points(window);
            ImGui::NewFrame();
            if (app) app->update(FrameInput{toolkit.context(), frame_drops});
            ImGui::Render();
            if (dialogs_closed() != dialogs_seen) {
                // What the user did to this window while a dialog was open is still queued.
                state.input_muted = true;
                // The round trip brings every event the server holds into the queue; the poll then
                // drains them with presses muted.
                sync_with_window_system(window);
                glfwPollEvents();
                state.input_muted = false;
                dialogs_seen = dialogs_closed();
            }
        };
        auto build_frame = [&] {
            // Fonts are refreshed before the frame too, so a scale change since the last frame is
            // met. A build runs the frame at most three times, and only the last run's draw data
            // is drawn.
            refresh_fonts();
            run_frame();
            // A frame that met characters the atlas lacked is drawn again with them, unseen.
            for (int again = 0; again < 2 && refresh_fonts(); ++again) run_frame();
        };
        auto draw = [&] {
            int fb_width = 0, fb_height = 0;
            glfwGetFramebufferSize(window, &fb_width, &fb_height);
            glViewport(0, 0, fb_width, fb_height);
            glClearColor(clear_colour.x, clear_colour.y, clear_colour.z, clear_colour.w);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        };
        auto present = [&](bool keep_pixels) {
            draw();
            if (keep_pixels) last_frame = read_back(window);
            glfwSwapBuffers(window);
        };

        bool shown = false;
        auto last_save = std::chrono::steady_clock::now();
        for (int frame = 0; !glfwWindowShouldClose(window); ++frame) {
            if (script != nullptr) {
                if (frame >= script->frames) break;
                if (script->before_frame) script->before_frame(window, frame);
                glfwPollEvents();
            } else if (!shown || state.pending_frames > 0) {
                glfwPollEvents();
            } else {
                glfwWaitEvents();
            }
            if (glfwWindowShouldClose(window)) break;
            // An iconified window drops its pending frames and the next pass waits; scripted runs
            // always draw.
            if (shown && script == nullptr && glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0) {
                state.pending_frames = 0;  // nothing to see: sleep until restored
                continue;
            }
            if (state.pending_frames > 0) --state.pending_frames;

            if (!shown) {
                // The window appears with its first frame: the atlas, the renderer and a frame in
                // which every container has settled are ready before it is shown.
                build_frame();
                build_frame();
                // Drawn before the window appears (the driver also prepares its shaders on their
                // first use), so that showing it is a swap of buffers.
                draw();
                // Waits until the drawing is done before the window is shown.
                glFinish();
                glfwShowWindow(window);
                if (restored && restored->maximized) glfwMaximizeWindow(window);
                remember_normal_geometry(window);
                // When the window came up maximized, remember_normal_geometry recorded nothing, so
                // the restored geometry becomes the normal one to save.
                if (restored && !state.geometry_known) {
                    state.normal = *restored;
                    state.geometry_known = true;
                }
                shown = true;
                // The first frame is also the last when script->frames is 1, so its pixels are
                // read here before the swap.
                if (script != nullptr && frame + 1 == script->frames) last_frame = read_back(window);
                glfwSwapBuffers(window);
            } else {
                build_frame();
                present(script != nullptr && frame + 1 == script->frames);
            }
            // Frame 0 is always the first frame shown, since the iconified skip needs shown; the
            // icon from load_icon then replaces the initial one.
            if (frame == 0 && options.load_icon) set_icon(window, options.load_icon());

            auto now = std::chrono::steady_clock::now();
            // Checked only after a drawn frame; a waiting or iconified window writes nothing until
            // something wakes it.
            if (std::chrono::duration<double>(now - last_save).count() >= auto_save_seconds) {
                save_storage();
                last_save = now;
            }
        }

        // Written while the toolkit and window still exist; the toolkit's destructor then writes
        // the widget memory.
        save_storage();
    }
    return last_frame;
}

std::expected<FramePixels, std::string> run_guarded(std::string_view app_name, const WindowOptions& options,
                                                    const AppFactory& factory, const ScriptedRun* script) {
    // Nothing is thrown past the shell; the window and the toolkit are torn down on the way.
    try {
        return run(app_name, options, factory, script);
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("The application stopped: {}", error.what()));
    } catch (...) {
        return std::unexpected(std::string("The application stopped with an unknown error"));
    }
}

}  // namespace

std::expected<void, std::string> run_window_shell(std::string_view app_name, const WindowOptions& options,
                                                  const AppFactory& factory) {
    // The pixels of an unscripted run are always empty and are dropped here.
    auto result = run_guarded(app_name, options, factory, nullptr);
    if (!result) return std::unexpected(result.error());
    return {};
}

std::expected<FramePixels, std::string> run_window_shell_scripted(std::string_view app_name,
                                                                  const WindowOptions& options,
                                                                  const AppFactory& factory,
                                                                  const ScriptedRun& script) {
    return run_guarded(app_name, options, factory, &script);
}

}  // namespace trovik::platform
