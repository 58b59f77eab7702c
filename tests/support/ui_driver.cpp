/*
 * Runs a real ImGui context without a renderer. Each run_frame loads the stored pointer, button,
 * key and drop state into the IO, calls the attached app's update between NewFrame and Render, and
 * then copies the widget registry. Queries read only that copy, so they always see the last
 * finished frame. Pointer and key actions change the stored state and run frames themselves.
 * require finds a target in that copy and records a non-fatal test failure when it is missing or
 * outside the visible area. Every driver shares one font atlas that is built on first use.
 */
#include "support/ui_driver.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "app/app_state.hpp"
#include "ui/fonts.hpp"

namespace trovik::test {

namespace {

// The delta of an ordinary frame: 60 frames a second.
constexpr float frame_time = 1.0f / 60.0f;
// Long enough that two clicks in a row never count as a double click.
constexpr float pause_time = 1.0f;

// Used only when a search names no kind. Labels and headings are left out, so a text search for a
// click skips them.
bool clickable(ui::WidgetKind kind) {
    using K = ui::WidgetKind;
    switch (kind) {
        case K::Button:
        case K::Selectable:
        case K::RadioButton:
        case K::Combo:
        case K::Hyperlink:
        case K::Collapsing:
        case K::CloseButton:
        case K::Cell: return true;
        default: return false;
    }
}

bool matches(const ui::WidgetRecord& w, std::string_view text, const Where& where, bool need_clickable) {
    if (w.text != text) return false;
    // A given kind must match exactly, and the clickable filter is then skipped. For example,
    // click("Save") with no kind passes over a label "Save" and takes the button that has the same
    // text.
    if (where.kind ? w.kind != *where.kind : (need_clickable && !clickable(w.kind))) return false;
    return !where.window || w.window == *where.window;
}

// Lists every widget that has text, for the failure message when a lookup finds nothing.
std::string describe(const std::vector<ui::WidgetRecord>& widgets) {
    std::string out;
    for (const auto& w : widgets) {
        if (w.text.empty()) continue;
        out += "  [" + std::string(ui::kind_name(w.kind)) + "] \"" + w.text + "\" in \"" + w.window + "\"\n";
    }
    return out;
}

// One atlas for the whole test run: building it takes a noticeable part of a second.
ImFontAtlas* shared_atlas() {
    // Built once and freed at program exit. A throwaway context installs the fonts into it;
    // destroying that context leaves the atlas alone, because ImGui does not own an atlas passed
    // to CreateContext.
    static std::unique_ptr<ImFontAtlas> atlas;
    if (!atlas) {
        atlas = std::make_unique<ImFontAtlas>();
        ImGuiContext* context = ImGui::CreateContext(atlas.get());
        ui::install_fonts(context, app::interface_texts());
        ImGui::DestroyContext(context);
    }
    return atlas.get();
}

}  // namespace

// The app's window is drawn inside the central panel; after_panel runs before end_frame but
// outside the panel, so floating windows can be drawn there.
void DrawingApp::update(const platform::FrameInput& frame) {
    ui::begin_frame({.dropped_files = frame.dropped_files, .links = links_});
    ui::central_panel([&] { draw_(); });
    if (after_panel) after_panel();
    ui::end_frame();
}

UiDriver::UiDriver() {
    ImFontAtlas* atlas = shared_atlas();
    context_ = ImGui::CreateContext(atlas);
    // GetIO and install_fonts act on the current context, so it is selected first.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // No ini file, so no window layout is read from or left behind by an earlier test.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(900, 700);
    io.DeltaTime = frame_time;
    // The driver's key indices are the toolkit's own key names.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the atlas if it is not built yet, which NewFrame requires; the
    // pixels themselves are unused because nothing is rendered.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    // Registers the shared set with this context (the atlas is already built).
    ui::install_fonts(context_, {});
}

UiDriver::~UiDriver() { ImGui::DestroyContext(context_); }

void UiDriver::run_frame(float delta) {
    // Several drivers can exist at once, so the context is selected again on every frame.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(900, 700);
    io.DeltaTime = delta;
    io.MousePos = ImVec2(mouse_.x, mouse_.y);
    io.MouseDown[0] = button_down_;
    // Only key_down_ is held; -1 matches no index, so no key is down.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeysDown[key] = key == key_down_;
    io.KeyShift = shift_down_;
    ImGui::NewFrame();
    // The queue is moved out and then cleared, because a moved-from vector is left in an
    // unspecified state. Drops queued during update therefore reach the next frame.
    const std::vector<std::filesystem::path> drops = std::move(pending_drops_);
    pending_drops_.clear();
    // With no app attached, an empty frame still runs.
    if (app_ != nullptr) app_->update(platform::FrameInput{context_, drops});
    ImGui::Render();
    widgets_ = ui::recorded_widgets();
}

void UiDriver::frame(int count) {
    for (int i = 0; i < count; ++i) run_frame(frame_time);
}

void UiDriver::drop(std::vector<std::filesystem::path> paths) {
    pending_drops_.insert(pending_drops_.end(), paths.begin(), paths.end());
}

// The nth match counts only matching widgets. With nth 1, the first match has seen 0 and is
// skipped; the second has seen 1 and is returned. The pointer into widgets_ is valid only until
// the next frame.
const ui::WidgetRecord* UiDriver::find(std::string_view text, const Where& where) const {
    std::size_t seen = 0;
    for (const auto& w : widgets_) {
        if (matches(w, text, where, false) && seen++ == where.nth) return &w;
    }
    return nullptr;
}

// Ignores where.nth and returns every match.
std::vector<ui::WidgetRecord> UiDriver::find_all(std::string_view text, const Where& where) const {
    std::vector<ui::WidgetRecord> out;
    for (const auto& w : widgets_) {
        if (matches(w, text, where, false)) out.push_back(w);
    }
    return out;
}

std::vector<ui::WidgetRecord> UiDriver::of_kind(ui::WidgetKind kind, std::optional<std::string> window) const {
    std::vector<ui::WidgetRecord> out;
    for (const auto& w : widgets_) {
        if (w.kind == kind && (!window || w.window == *window)) out.push_back(w);
    }
    return out;
}

std::vector<std::string> UiDriver::labels(std::string_view window) const {
    std::vector<std::string> out;
    for (const auto& w : widgets_) {
        if ((w.kind == ui::WidgetKind::Label || w.kind == ui::WidgetKind::Heading) && w.window == window) {
            out.push_back(w.text);
        }
    }
    return out;
}

// A floating window is a Window record with a non-empty window field; its text is the title.
std::vector<std::string> UiDriver::windows() const {
    std::vector<std::string> out;
    for (const auto& w : widgets_) {
        if (w.kind == ui::WidgetKind::Window && !w.window.empty()) out.push_back(w.text);
    }
    return out;
}

// Like find, but it also applies the clickable filter and the visibility check, and on failure
// records an ADD_FAILURE before returning null.
const ui::WidgetRecord* UiDriver::require(std::string_view text, const Where& where, bool need_clickable) {
    std::size_t seen = 0;
    for (const auto& w : widgets_) {
        if (matches(w, text, where, need_clickable) && seen++ == where.nth) {
            if (!w.visible) {
                ADD_FAILURE() << "widget \"" << text << "\" lies outside its window's visible area";
                return nullptr;
            }
            return &w;
        }
    }
    ADD_FAILURE() << "no widget \"" << text << "\" in the last frame; drawn were:\n" << describe(widgets_);
    return nullptr;
}

void UiDriver::move_to(ui::Vec2 point) { mouse_ = point; }

void UiDriver::press() {
    button_down_ = true;
    run_frame(frame_time);
}

void UiDriver::release() {
    button_down_ = false;
    run_frame(frame_time);
}

void UiDriver::click_at(ui::Vec2 point) {
    move_to(point);
    // The long first frame lets the hover register, and it puts the click more than one second
    // after any earlier click, so the two never count as a double click.
    run_frame(pause_time);
    press();
    release();
}

bool UiDriver::click(std::string_view text, const Where& where) {
    const ui::WidgetRecord* w = require(text, where, true);
    if (w == nullptr) return false;
    // The centre is copied before any frame runs, because the following frames replace widgets_
    // and so invalidate w.
    click_at(w->rect.centre());
    return true;
}

bool UiDriver::close_window(std::string_view title) {
    // Relies on the close button being recorded with its window's title as its text.
    return click(title, ui::WidgetKind::CloseButton);
}

bool UiDriver::hover(std::string_view text, const Where& where) {
    const ui::WidgetRecord* w = require(text, where, false);
    if (w == nullptr) return false;
    move_to(w->rect.centre());
    run_frame(frame_time);
    return true;
}

bool UiDriver::drag(std::string_view from, const std::vector<std::string>& over, const Where& where) {
    // The start point is read from the last frame. Each target in over is then looked up in the
    // frame just run, so a widget that moved during the drag is still hit.
    const ui::WidgetRecord* start = require(from, where, false);
    if (start == nullptr) return false;
    move_to(start->rect.centre());
    run_frame(pause_time);
    press();
    for (const std::string& text : over) {
        // Targets keep only the window filter; kind and nth apply to the start widget alone.
        Where in_same_window;
        in_same_window.window = where.window;
        const ui::WidgetRecord* w = require(text, in_same_window, false);
        if (w == nullptr) {
            // Releases the button so that a failed drag does not leave it held for later steps.
            release();
            return false;
        }
        move_to(w->rect.centre());
        run_frame(frame_time);
    }
    release();
    return true;
}

// Uses the same frame sequence as the text-based drag, but needs no lookups, so it cannot fail.
void UiDriver::drag(ui::Vec2 from, const std::vector<ui::Vec2>& over) {
    move_to(from);
    run_frame(pause_time);
    press();
    for (ui::Vec2 point : over) {
        move_to(point);
        run_frame(frame_time);
    }
    release();
}

// The second frame releases the key and Shift, so they are not held into the frames that follow.
void UiDriver::press_key(int key, bool shift) {
    key_down_ = key;
    shift_down_ = shift;
    run_frame(frame_time);
    key_down_ = -1;
    shift_down_ = false;
    run_frame(frame_time);
}

std::optional<ui::WidgetRecord> UiDriver::find_cell(std::size_t k, std::string_view window) const {
    std::size_t seen = 0;
    for (const auto& w : widgets_) {
        // Counts only the Cell records of that window; k past the last cell gives nullopt.
        if (w.kind == ui::WidgetKind::Cell && w.window == window && seen++ == k) return w;
    }
    return std::nullopt;
}

}  // namespace trovik::test
