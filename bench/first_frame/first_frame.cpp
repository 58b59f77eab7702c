// trovik-first-frame: how long a window program takes from its start to its first painted
// frame, and how long its window stood on the screen unpainted before that.
//
//     trovik-first-frame [--runs N] PROGRAM [ARGS...]
//
// Runs the program N times (5 by default) on the X server of $DISPLAY, each time in a fresh
// working folder with fresh per-user folders, and watches the screen: "mapped" is when its
// window became viewable, "painted" when a pixel of it first differed from the black the root
// window is painted with here. Prints each run and the medians in milliseconds, then ends the
// program. Exit 0, or 1 when a run saw no window within ten seconds.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

struct Run {
    double mapped = 0;
    double painted = 0;
};

bool painted(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return false;
    }
    // A grid of points over the window: any of them no longer black means the program drew.
    for (int gy = 1; gy < 8; ++gy) {
        for (int gx = 1; gx < 8; ++gx) {
            const int x = attributes.width * gx / 8;
            const int y = attributes.height * gy / 8;
            XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr) return false;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            if ((pixel & 0xFFFFFF) != 0) return true;
        }
    }
    return false;
}

std::optional<Run> run_once(char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("no X display\n", stderr);
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, root);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto scratch = std::filesystem::temp_directory_path() /
                         ("trovik-first-frame-" + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    for (const char* sub : {"work", "data", "config", "cache", "runtime"}) {
        std::filesystem::create_directories(scratch / sub);
    }
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        (void)!chdir((scratch / "work").c_str());
        setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }

    std::optional<Run> result;
    std::vector<Window> candidates;
    Run run;
    bool mapped = false;
    while (ms_since(start) < 10000) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && event.xcreatewindow.override_redirect == False) {
                candidates.push_back(event.xcreatewindow.window);
            }
            if (event.type == MapNotify && !mapped &&
                std::find(candidates.begin(), candidates.end(), event.xmap.window) != candidates.end()) {
                run.mapped = ms_since(start);
                mapped = true;
            }
        }
        for (Window window : candidates) {
            if (painted(display, window)) {
                run.painted = ms_since(start);
                if (!mapped) run.mapped = run.painted;
                result = run;
                break;
            }
        }
        if (result) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    std::filesystem::remove_all(scratch);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--runs") {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fputs("usage: trovik-first-frame [--runs N] PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    XSetErrorHandler(ignore_x_errors);
    // Each run starts in a folder of its own.
    std::string program = argv[first];
    if (program.find('/') != std::string::npos) {
        program = std::filesystem::absolute(program).string();
        argv[first] = program.data();
    }
    std::vector<double> mapped;
    std::vector<double> painted;
    std::vector<double> unpainted;
    for (int i = 0; i < runs; ++i) {
        auto run = run_once(argv + first);
        if (!run) {
            std::fprintf(stderr, "run %d: no painted window within ten seconds\n", i + 1);
            return 1;
        }
        std::printf("run %d: mapped %.1f ms, painted %.1f ms\n", i + 1, run->mapped, run->painted);
        mapped.push_back(run->mapped);
        painted.push_back(run->painted);
        unpainted.push_back(run->painted - run->mapped);
    }
    std::printf("median of %d: first frame %.1f ms, mapped %.1f ms, unpainted on screen %.1f ms\n", runs,
                median(painted), median(mapped), median(unpainted));
    return 0;
}
