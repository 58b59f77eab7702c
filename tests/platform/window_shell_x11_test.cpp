// The shell against what the X window system does: content scale from the X resources, dialogs
// that belong to the main window, and input that reached the window while a dialog was open.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <imgui.h>

#include "platform/file_dialogs.hpp"
#include "platform/window_shell.hpp"
#include "platform/x_display.hpp"
#include "support/temp_dir.hpp"
#include "platform/child_process.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace trovik::platform {
namespace {

// Sets the X resources of the display (as xrdb does) for the life of the object.
class ScopedXResources {
public:
    explicit ScopedXResources(const std::string& resources) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        atom_ = XInternAtom(display_, "RESOURCE_MANAGER", False);
        if (char* old = XResourceManagerString(display_)) previous_ = old;
        set(resources);
    }
    ~ScopedXResources() {
        if (display_ == nullptr) return;
        if (previous_) set(*previous_);
        else XDeleteProperty(display_, DefaultRootWindow(display_), atom_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    ScopedXResources(const ScopedXResources&) = delete;
    ScopedXResources& operator=(const ScopedXResources&) = delete;

private:
    void set(const std::string& text) {
        XChangeProperty(display_, DefaultRootWindow(display_), atom_, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        XSync(display_, False);
    }
    Display* display_;
    Atom atom_ = 0;
    std::optional<std::string> previous_;
};

struct Seen {
    std::vector<ImVec2> display_sizes;
    std::vector<bool> clicked;     // the left button went down in the frame
    std::vector<bool> space_down;  // the space bar was held in the frame
    GLFWwindow* window = nullptr;
};

// Draws nothing; records what the toolkit received, and runs `during` in its frame `at`.
class RecordingApp final : public ShellApp {
public:
    RecordingApp(Seen& seen, int at, std::function<void()> during) : seen_(seen), at_(at), during_(std::move(during)) {}
    void update(const FrameInput&) override {
        const ImGuiIO& io = ImGui::GetIO();
        seen_.window = glfwGetCurrentContext();
        seen_.display_sizes.push_back(io.DisplaySize);
        seen_.clicked.push_back(io.MouseClicked[0]);
        seen_.space_down.push_back(io.KeysDown[GLFW_KEY_SPACE]);
        if (static_cast<int>(seen_.clicked.size()) - 1 == at_ && during_) during_();
    }

private:
    Seen& seen_;
    int at_;
    std::function<void()> during_;
};

class ShellOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    }
    WindowOptions options() const {
        WindowOptions o;
        o.title = "Trovik - PDF Tools";
        o.inner_width = 900;
        o.inner_height = 700;
        return o;
    }
    AppFactory factory(int at = -1, std::function<void()> during = {}) {
        return [this, at, during](const CreationContext&) -> std::unique_ptr<ShellApp> {
            return std::make_unique<RecordingApp>(seen_, at, during);
        };
    }
    test::TempDir data_;
    test::ScopedEnv env_{{{"XDG_DATA_HOME", data_.path().string()}}};
    Seen seen_;
};

// An X server of the test's own: what is set on it reaches no other test running at the time.
// The first display number that no X server holds.
std::string free_display_number() {
    for (int n = 300; n < 1000; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X" + number + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + number)) {
            return number;
        }
    }
    return "999";
}

// An X server of the test's own: what is set on it reaches no other test running at the time.
class PrivateXServer {
public:
    PrivateXServer()
        : number_(free_display_number()),
          server_({"Xvfb", ":" + number_, "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"}),
          env_({{"DISPLAY", ":" + number_}}) {
        // Ready once its lock file names this server (not another that took the number first).
        const std::filesystem::path lock = "/tmp/.X" + number_ + "-lock";
        for (int attempt = 0; attempt < 400 && !ready_; ++attempt) {
            std::ifstream in(lock);
            long pid = 0;
            if (in >> pid && pid == server_.pid() && std::filesystem::exists("/tmp/.X11-unix/X" + number_)) {
                if (Display* display = XOpenDisplay(nullptr)) {
                    XCloseDisplay(display);
                    ready_ = true;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~PrivateXServer() {
        // Asked to end, the server takes its socket and lock file away.
        server_.kill(SIGTERM);
        server_.wait();
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    bool ready() const { return ready_; }

private:
    std::string number_;
    test::ChildProcess server_;
    test::ScopedEnv env_;
    bool ready_ = false;
};

TEST_F(ShellOnX, FontsAndSizesFollowTheMonitorsContentScale) {
    PrivateXServer server;
    ASSERT_TRUE(server.ready());
    // GLFW reads the content scale from Xft.dpi when it starts: 144 dpi is 1.5.
    ScopedXResources resources("Xft.dpi:\t144\n");
    std::vector<float> scales;
    WindowOptions o = options();
    o.refresh_fonts = [&](ImGuiContext*, float scale) {
        scales.push_back(scale);
        return false;
    };
    std::pair<int, int> size{0, 0};
    ScriptedRun script;
    script.frames = 2;
    script.before_frame = [&](GLFWwindow* window, int) { glfwGetWindowSize(window, &size.first, &size.second); };
    auto pixels = run_window_shell_scripted("TrovikTest", o, factory(), script);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    // The window has the pixels of 900 x 700 points; the toolkit works in the points.
    EXPECT_EQ(size, std::make_pair(1350, 1050));
    EXPECT_EQ(pixels->width, 1350u);
    ASSERT_FALSE(seen_.display_sizes.empty());
    for (ImVec2 d : seen_.display_sizes) {
        EXPECT_FLOAT_EQ(d.x, 900.0f);
        EXPECT_FLOAT_EQ(d.y, 700.0f);
    }
    ASSERT_FALSE(scales.empty());
    for (float s : scales) EXPECT_FLOAT_EQ(s, 1.5f);
}

// What a person does to the main window: a click, a press of the space bar (held, or let go).
void click_and_press_space(Window target, bool release_space) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = display;
    event.xbutton.window = target;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = 100;
    event.xbutton.y = 100;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, target, True, ButtonPressMask, &event);
    event.xbutton.type = ButtonRelease;
    event.xbutton.state = Button1Mask;
    XSendEvent(display, target, True, ButtonReleaseMask, &event);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = display;
    key.xkey.window = target;
    key.xkey.root = DefaultRootWindow(display);
    key.xkey.keycode = XKeysymToKeycode(display, XK_space);
    key.xkey.same_screen = True;
    XSendEvent(display, target, True, KeyPressMask, &key);
    if (release_space) {
        key.xkey.type = KeyRelease;
        XSendEvent(display, target, True, KeyReleaseMask, &key);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

struct DialogLook {
    bool found = false;
    bool modal = false;
    Window transient_for = 0;
    Window main = 0;
};

TEST_F(ShellOnX, ADialogBelongsToTheWindowAndWhatWasDoneToTheWindowMeanwhileIsDropped) {
    DialogLook look;
    auto open_dialog = [&] {
        look.main = glfwGetX11Window(seen_.window);
        // While the dialog runs: look at it, click the main window and press space on it, then
        // cancel the dialog as the user would.
        g_timeout_add(300, [](gpointer data) -> gboolean {
            auto* l = static_cast<DialogLook*>(data);
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item != nullptr; item = item->next) {
                auto* window = GTK_WINDOW(item->data);
                if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
                l->found = true;
                l->modal = gtk_window_get_modal(window) == TRUE;
                GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
                Window parent = 0;
                XGetTransientForHint(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), &parent);
                l->transient_for = parent;
                click_and_press_space(l->main, true);
                g_timeout_add(300, [](gpointer dialog) -> gboolean {
                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                    return G_SOURCE_REMOVE;
                }, window);
            }
            g_list_free(toplevels);
            return G_SOURCE_REMOVE;
        }, &look);
        // GTK reports nothing on a dialog made, run and destroyed as the program does it.
        test::StderrCapture errors;
        EXPECT_FALSE(native_file_dialogs().pick_folder(std::nullopt).has_value());
        const std::string printed = errors.text();
        EXPECT_EQ(printed.find("Gtk-CRITICAL"), std::string::npos) << printed;
    };
    ScriptedRun script;
    script.frames = 8;
    script.before_frame = [&](GLFWwindow* window, int frame) {
        // The same input with no dialog open reaches the toolkit: what is dropped is only what
        // came while the dialog was open.
        if (frame == 6) click_and_press_space(glfwGetX11Window(window), false);
    };
    // Frame 3 is the second one shown (two are drawn before the window appears).
    auto pixels = run_window_shell_scripted("TrovikTest", options(), factory(3, open_dialog), script);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();

    ASSERT_TRUE(look.found);
    EXPECT_TRUE(look.modal);
    EXPECT_EQ(look.transient_for, look.main);
    ASSERT_EQ(seen_.clicked.size(), 9u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_FALSE(seen_.clicked[i]) << "frame " << i;
        EXPECT_FALSE(seen_.space_down[i]) << "frame " << i;
    }
    EXPECT_TRUE(seen_.clicked[7]);
    EXPECT_TRUE(seen_.space_down[7]);
}

}  // namespace
}  // namespace trovik::platform
