// trovik-bench-grid: the time of one frame of the Split and Organize panels with a document of N
// pages, on the headless driver's setup (the real AppState::update on an ImGui context with the
// product's fonts and no renderer) while the pointer moves over the page grid.
//
//     trovik-bench-grid [--frames F] N...
//
// For each N and mode, prints the median and the mean frame time in milliseconds, with the grid
// at its first row and scrolled to its last.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/link_opener.hpp"
#include "ui/fonts.hpp"
#include "ui/ui.hpp"

namespace {

using namespace trovik;

// Nothing is clicked: no dialog ever opens.
class NoDialogs final : public platform::FileDialogs {
public:
    std::optional<std::filesystem::path> pick_file(const platform::FileFilter&) override { return {}; }
    std::optional<std::vector<std::filesystem::path>> pick_files(const std::optional<platform::FileFilter>&) override {
        return {};
    }
    std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>&) override {
        return {};
    }
    std::optional<std::filesystem::path> save_file(const platform::FileFilter&, const std::string&,
                                                   const std::optional<std::filesystem::path>&) override {
        return {};
    }
};
class NoLinks final : public platform::LinkOpener {
public:
    void open(const std::string&) override {}
};
class NoConfirm final : public platform::ConfirmDialog {
public:
    bool ask(const platform::ConfirmQuestion&) override { return false; }
};

struct Headless {
    ImFontAtlas atlas;
    ImGuiContext* context = nullptr;
    ui::Vec2 mouse{-1000, -1000};
    float wheel = 0;

    Headless() {
        context = ImGui::CreateContext(&atlas);
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        // The keyboard navigation the facade turns on needs the keys mapped, as the shell maps them.
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        const std::vector<std::string_view> texts = app::interface_texts();
        ui::install_fonts(context, texts);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    }
    ~Headless() { ImGui::DestroyContext(context); }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    void frame(platform::ShellApp& app) {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(900, 700);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(mouse.x, mouse.y);
        io.MouseWheel = wheel;
        wheel = 0;
        ImGui::NewFrame();
        app.update(platform::FrameInput{context, {}});
        ImGui::Render();
    }
};

// The grid's visible area: the first scroll area of the central panel.
std::optional<ui::Rect> grid_area() {
    for (const ui::WidgetRecord& w : ui::recorded_widgets()) {
        if (w.kind == ui::WidgetKind::ScrollArea && w.window.empty()) return w.rect;
    }
    return std::nullopt;
}

struct Figures {
    double median_ms = 0;
    double mean_ms = 0;
};

Figures measure(Headless& h, app::AppState& state, int frames) {
    for (int i = 0; i < 10; ++i) h.frame(state);
    const std::optional<ui::Rect> area = grid_area();
    if (!area) {
        std::fputs("no page grid was drawn\n", stderr);
        return {};
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // A path across the cells and the gaps between them, row by row.
        const float t = static_cast<float>(i % 97) / 97.0f;
        const float u = static_cast<float>(i % 13) / 13.0f;
        h.mouse = {area->min.x + 5 + t * (area->width() - 10), area->min.y + 5 + u * (area->height() - 10)};
        const auto start = std::chrono::steady_clock::now();
        h.frame(state);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    Figures f;
    f.mean_ms = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    f.median_ms = times[times.size() / 2];
    return f;
}

void run(std::uint64_t pages, app::Mode mode, int frames) {
    Headless h;
    NoDialogs dialogs;
    NoLinks links;
    NoConfirm confirm;
    app::Config config;
    config.language = app::Language::English;
    config.theme = app::Theme::Light;
    app::AppState state(config, &dialogs, &links, &confirm);
    state.mode = mode;
    if (mode == app::Mode::Split) {
        state.split_file = "bench.pdf";
        state.split_page_count = pages;
        // A few marked ranges, so that cells show range colours and labels.
        state.split_ranges = {{2, 4}, {9, 9}, {pages > 20 ? pages - 20 : 1, pages}};
    } else {
        state.organize_file = "bench.pdf";
        state.page_order.resize(pages);
        std::iota(state.page_order.begin(), state.page_order.end(), std::uint64_t{1});
    }
    const char* name = mode == app::Mode::Split ? "split" : "organize";
    const Figures top = measure(h, state, frames);
    // The wheel far past the end, over the grid: the toolkit stops at the last row.
    if (const std::optional<ui::Rect> area = grid_area()) {
        h.mouse = area->centre();
        h.frame(state);
        h.wheel = -1e7f;
        h.frame(state);
    }
    const Figures end = measure(h, state, frames);
    fmt::print("{:<9} {:>7} pages  first row: median {:6.3f} ms, mean {:6.3f} ms   last row: median {:6.3f} ms, mean {:6.3f} ms\n",
               name, pages, top.median_ms, top.mean_ms, end.median_ms, end.mean_ms);
}

bool parse(std::string_view text, std::uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    std::vector<std::uint64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::uint64_t value = 0;
        if (arg == "--frames" && i + 1 < argc && parse(argv[i + 1], value) && value > 0 && value < 1000000) {
            frames = static_cast<int>(value);
            ++i;
        } else if (parse(arg, value) && value <= 10'000'000) {
            sizes.push_back(value);
        } else {
            std::fputs("usage: trovik-bench-grid [--frames F] N...\n", stderr);
            return 2;
        }
    }
    if (sizes.empty()) sizes = {30, 5000, 50000};
    for (std::uint64_t pages : sizes) {
        run(pages, app::Mode::Split, frames);
        run(pages, app::Mode::Organize, frames);
    }
    return 0;
}
