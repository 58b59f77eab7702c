#pragma once
// The headless UI driver: a real ImGui context with no renderer, driven frame by frame like the
// window shell drives it, with the pointer moved and pressed as a person would.
//
//     test::FakeFileDialogs dialogs;
//     test::FakeLinkOpener links;
//     app::AppState state(app::Config{.language = app::Language::English}, &dialogs, &links);
//     test::UiDriver ui;
//     ui.attach(state);
//     ui.frame();                                  // lay out once
//     ui.click("ℹ");                               // hover, press, release: three frames
//     EXPECT_TRUE(ui.find("About Trovik", ui::WidgetKind::Window));
//
// Queries read the registry of the last frame (ui::recorded_widgets). Clicks and drags aim at
// the centre of a widget's rectangle as the last frame drew it, and fail the test (ADD_FAILURE)
// when the widget is missing or outside its window's visible area.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell.hpp"
#include "ui/ui.hpp"

struct ImGuiContext;

namespace trovik::test {

// Narrows a search by text: the widget's kind, the title of its window ("" is the central
// panel) and which of several matches (0 is the first in drawing order).
//     ui.click("OK", ui::WidgetKind::Button);
//     ui.click("❌ Remove", Where(ui::WidgetKind::Button).at(1));
//     ui.find("Deutsch", Where().in("Settings"));
struct Where {
    std::optional<ui::WidgetKind> kind;
    std::optional<std::string> window;
    std::size_t nth = 0;

    Where() = default;
    Where(ui::WidgetKind k) : kind(k) {}  // NOLINT: implicit on purpose
    Where& in(std::string title) {
        window = std::move(title);
        return *this;
    }
    Where& at(std::size_t index) {
        nth = index;
        return *this;
    }
};

// An application made of one drawing function, run between ui::begin_frame and ui::end_frame
// inside the central panel; for tests of the facade itself.
class DrawingApp final : public platform::ShellApp {
public:
    explicit DrawingApp(std::function<void()> draw, platform::LinkOpener* links = nullptr)
        : draw_(std::move(draw)), links_(links) {}
    void update(const platform::FrameInput& frame) override;
    // Runs after the central panel, outside it (for floating windows).
    std::function<void()> after_panel;

private:
    std::function<void()> draw_;
    platform::LinkOpener* links_;
};

class UiDriver {
public:
    // A fresh context: display 900 x 700, 60 frames a second, no settings file, the product's
    // fonts (one atlas built once per test run and shared by every driver).
    UiDriver();
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    ImGuiContext* context() const { return context_; }
    platform::CreationContext creation_context() const { return {context_}; }

    // The application whose update() each frame calls; not owned.
    void attach(platform::ShellApp& app) { app_ = &app; }

    // Runs `count` frames with the pointer as it is.
    void frame(int count = 1);
    // Files dropped on the window; the next frame receives them.
    void drop(std::vector<std::filesystem::path> paths);

    // ---- registry of the last frame
    const std::vector<ui::WidgetRecord>& widgets() const { return widgets_; }
    // The widget with exactly this text, or null.
    const ui::WidgetRecord* find(std::string_view text, const Where& where = {}) const;
    std::vector<ui::WidgetRecord> find_all(std::string_view text, const Where& where = {}) const;
    std::vector<ui::WidgetRecord> of_kind(ui::WidgetKind kind,
                                          std::optional<std::string> window = {}) const;
    // Texts of the labels and headings of a window ("" is the central panel), in drawing order.
    std::vector<std::string> labels(std::string_view window = "") const;
    // Titles of the floating windows drawn in the last frame, in drawing order.
    std::vector<std::string> windows() const;

    // ---- pointer. Every step is one frame.
    // Hover frame, press frame, release frame on the widget; returns false when it is missing.
    // Without a kind, the first clickable widget with the text is taken.
    bool click(std::string_view text, const Where& where = {});
    // The title-bar close button of a floating window.
    bool close_window(std::string_view title);
    // Moves the pointer onto the widget and runs one frame.
    bool hover(std::string_view text, const Where& where = {});
    // Presses on `from`, moves over each of `over` (one frame each, aiming at the widget as the
    // previous frame drew it), releases where the pointer is last. Widgets are found by text
    // or, for cells, with find_cell below and the point-based overload.
    bool drag(std::string_view from, const std::vector<std::string>& over, const Where& where = {});
    void drag(ui::Vec2 from, const std::vector<ui::Vec2>& over);

    void move_to(ui::Vec2 point);  // takes effect with the next frame
    void press();                  // one frame with the button down
    void release();                // one frame with the button up
    void click_at(ui::Vec2 point); // hover, press, release

    // ---- keyboard. A key is an ImGuiKey_ value (ImGuiKey_Tab, ImGuiKey_Space, ImGuiKey_Enter).
    // One frame with the key down (and Shift, when asked), one with it up.
    void press_key(int key, bool shift = false);

    // The k-th cell (0-based, drawing order) of a window.
    std::optional<ui::WidgetRecord> find_cell(std::size_t k, std::string_view window = "") const;

private:
    const ui::WidgetRecord* require(std::string_view text, const Where& where, bool clickable);
    void run_frame(float delta);

    ImGuiContext* context_ = nullptr;
    platform::ShellApp* app_ = nullptr;
    std::vector<std::filesystem::path> pending_drops_;
    std::vector<ui::WidgetRecord> widgets_;
    ui::Vec2 mouse_{-1000, -1000};
    bool button_down_ = false;
    int key_down_ = -1;
    bool shift_down_ = false;
};

}  // namespace trovik::test
