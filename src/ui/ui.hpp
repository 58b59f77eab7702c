#pragma once
// The facade every panel and window draws with. It sits on Dear ImGui, which has no layout
// engine of its own: the facade measures each widget, places it by the layout it is drawn in
// (top-down, centred, in a row, right to left, in a grid) and records it in a registry that tests
// read. Panels never include imgui.h.
//
// A frame, as AppState::update runs it (the shell has called ImGui::NewFrame before):
//
//     ui::begin_frame({.dropped_files = frame.dropped_files, .links = link_opener});
//     ui::central_panel([&] { ... });
//     ui::window(title, show_guide, {.anchor_centre = false, .collapsible = true,
//                                    .resizable = true, .default_size = {600, 400}},
//                [&] { ... });
//     ui::end_frame();
//
// Inside a container, widgets go top to bottom unless a layout says otherwise:
//
//     ui::heading(texts.merge_heading);
//     ui::label(texts.merge_description);
//     ui::space(20);
//     ui::framed_group([&] {
//         ui::min_size(500, 300);
//         ui::centred_column([&] { if (ui::button(texts.open_files_button)) { ... } });
//     });
//     ui::horizontal([&] {
//         ui::label("1. a.pdf");
//         ui::right_to_left([&] { if (ui::button(texts.remove_button)) { ... } });
//     });
//
// Rules that hold for every function here:
// - Texts are UTF-8 and go through display_text (ui/emoji.hpp); the registry keeps them as the
//   caller gave them. Labels, buttons and the other widgets never read ImGui's "##" markers in
//   a text (a file name may hold them); window titles are the exception, since the toolkit
//   identifies windows by them.
// - Sizes are in points (one point is one pixel of io.DisplaySize).
// - A widget's identity is its kind, its text and how many widgets of that kind and text came
//   before it in the same window this frame, so widgets of other texts appearing or going
//   before it leave it the same widget (a press and its release still make a click).
//   Combos and grids take a fixed id; collapsible sections and windows are identified by their
//   text, so the toolkit's memory of them follows the text.
// - Containers that must know their own size before they are drawn (a centred or right-aligned
//   group, a scroll area that shrinks to its content) use the size they had in the previous
//   frame, so a new container settles in its second frame.
// - Calls are valid only between begin_frame and end_frame, inside central_panel or window.
// - g++ 12 warns (-Wmissing-field-initializers, an error here) when a designated initialiser
//   leaves out a field, so name every field of WindowOptions and FrameContext.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovik::platform {
class LinkOpener;
}

namespace trovik::ui {

struct Vec2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
    Vec2 min;
    Vec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// An sRGB colour with straight alpha.
struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// ---------------------------------------------------------------------------------------------
// Frame

struct FrameContext {
    // Paths dropped on the window since the previous frame.
    std::span<const std::filesystem::path> dropped_files;
    // Receives the address of a clicked hyperlink at end_frame; null drops the click.
    platform::LinkOpener* links = nullptr;
};

// Starts the facade's frame: clears the registry and takes the frame's drops.
void begin_frame(const FrameContext& context);
// Ends it: hands a clicked link's address to the link opener.
void end_frame();

// What was dropped on the window for this frame, in the order it arrived.
std::span<const std::filesystem::path> dropped_files();

// ---------------------------------------------------------------------------------------------
// Windows

// The main window's content area: fills the display, the toolkit's default panel frame (an inner
// margin of 8), no title, does not scroll; what reaches below its lower edge is cut off.
template <class Body>
void central_panel(Body&& body);

struct WindowOptions {
    // Centred on the main window and not movable; otherwise placed by the toolkit and movable.
    bool anchor_centre = false;
    bool collapsible = true;
    bool resizable = true;
    // Size on first appearance (a window that cannot be resized keeps it).
    Vec2 default_size{340, 420};
    // A window that cannot be resized takes the height of its content instead, at most the
    // height of default_size.
    bool fit_height = false;
};

// A floating window, drawn only while `open` is set; its title-bar close button clears `open`.
// The window's identity (remembered position, size, collapsed state) is its title text. `body`
// runs while the window is not collapsed.
template <class Body>
void window(std::string_view title, bool& open, const WindowOptions& options, Body&& body);

// ---------------------------------------------------------------------------------------------
// Text

// A label in the body font; wraps at the edge of the layout, keeps the text's own line breaks.
void label(std::string_view text);
// A label in the heading font.
void heading(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Widgets that report clicks. A click is a press and a release of the left button on the widget.

// A button; a disabled one is drawn dimmed and never reports a click.
bool button(std::string_view text, bool enabled = true);

// A text shown near the pointer while it rests on the widget drawn just before.
void hover_text(std::string_view text);

// A label that shows selected while `selected`; returns true when clicked.
bool selectable(std::string_view text, bool selected);

// A selectable bound to a value: selected while `current == value`; a click sets `current`.
template <class T>
bool selectable_value(T& current, const T& value, std::string_view text) {
    const bool clicked = selectable(text, current == value);
    if (clicked) current = value;
    return clicked;
}

// A radio button; returns true when clicked.
bool radio(std::string_view text, bool selected);

// A radio button bound to a value: on while `current == value`; a click sets `current`.
template <class T>
bool radio_value(T& current, const T& value, std::string_view text) {
    const bool clicked = radio(text, current == value);
    if (clicked) current = value;
    return clicked;
}

// A drop-down box showing `shown_text`, identified by `id` (not by its text). While it is open,
// `entries` draws its list, usually selectable_value entries; a click on an entry closes it.
template <class Entries>
void combo(std::string_view id, std::string_view shown_text, Entries&& entries);

// Link-coloured text; a click hands `url` to the frame's link opener at end_frame.
void hyperlink(std::string_view text, std::string_view url);

// ---------------------------------------------------------------------------------------------
// Spacing

// The toolkit's separator: a line across the layout (down the row in a horizontal layout) with
// 6 points of room.
void separator();
// Empty room of `points` in the direction of the layout (nothing in a grid). It comes on top of
// the toolkit's item spacing, as between any two widgets.
void space(float points);
// The container drawn in grows to at least this size (framed groups, columns, rows, sections;
// in a window's own layout it reserves the room).
void min_width(float points);
void min_height(float points);
inline void min_size(float width, float height) {
    min_width(width);
    min_height(height);
}

// ---------------------------------------------------------------------------------------------
// Layouts. Each takes a callable that draws the content.

// Widgets side by side, left to right, vertically centred in the row.
template <class Body>
void horizontal(Body&& body);
// Fills the rest of the current row and places its widgets from its right edge leftwards
// (the first widget stands rightmost), vertically centred.
template <class Body>
void right_to_left(Body&& body);
// Top to bottom across the whole available width, each widget centred horizontally.
template <class Body>
void centred_column(Body&& body);
// Top to bottom, aligned left, as wide as its content.
template <class Body>
void left_column(Body&& body);
// The toolkit's group frame: inner margin 6 on every side, the outline colour and rounding of
// non-interactive widgets, no fill. As wide as its content (and min_width).
template <class Body>
void framed_group(Body&& body);

// A grid with a fixed id: cells go left to right, end_row() starts the next row. Columns are as
// wide as their widest cell; `spacing` is the room between columns and between rows.
template <class Body>
void grid(std::string_view id, int columns, Vec2 spacing, Body&& body);
void end_row();

// A grid of `count` cells of one `size`, `columns` to a row, under a fixed id, as grid() lays
// them out. Only the rows that show in the window's visible area are drawn, the way the toolkit's
// list clipper does it: `draw(index)` runs for each cell of those rows in index order, and for the
// cell a drag began on wherever it is, and takes that cell's place with one cell(); the other rows
// only keep their room. A cell is known by its index, whichever cells are drawn.
template <class Draw>
void cell_grid(std::string_view id, std::uint64_t count, int columns, Vec2 size, Vec2 spacing, Draw&& draw);

// The grid of this fixed id shows from its first row again: the scroll area it was drawn in last
// starts at its top from the next time it is drawn (for a new content in that area).
void scroll_to_top(std::string_view grid_id);

inline constexpr float unlimited = std::numeric_limits<float>::infinity();
// A vertical scroll area across the available width. It is as high as its content up to
// `max_height`, and scrolls beyond; with `unlimited` it takes the height the window leaves it.
template <class Body>
void scroll_area(float max_height, Body&& body);

// A collapsible section whose header shows `title`; starts closed. Its open state is remembered
// under the title text. `body` runs, indented, while it is open.
template <class Body>
void collapsing(std::string_view title, Body&& body);

// ---------------------------------------------------------------------------------------------
// Custom-painted cells

enum class Sense : std::uint8_t { Click, Drag };

struct CellResponse {
    Rect rect;
    bool visible = false;  // some of the cell lies inside the visible area
    bool clicked = false;  // Sense::Click: pressed and released on it this frame
    // Sense::Drag: the button went down on this cell this frame / the drag that began on this
    // cell ended this frame (the button was released, wherever the pointer is).
    bool drag_started = false;
    bool drag_ended = false;
    // The pointer is over the cell, also while another cell is being dragged.
    bool pointer_over = false;
};

// Takes a rectangle of exactly `size` at the next place of the layout (in a cell_grid: the place
// of the cell being drawn).
CellResponse cell(Vec2 size, Sense sense);

// Paint into the current window (rectangles in screen points).
void fill_rounded_rect(const Rect& rect, float radius, Colour colour);
void outline_rounded_rect(const Rect& rect, float radius, float width, Colour colour);
// `text` centred on `centre` in the proportional font of `font_size` (14 and 10 are exact atlas
// fonts; other sizes scale the nearest).
void centred_text(Vec2 centre, std::string_view text, float font_size, Colour colour);

// ---------------------------------------------------------------------------------------------
// Registry: every widget drawn in the current frame, in drawing order. Tests read it through the
// headless driver (tests/support/ui_driver.hpp).

enum class WidgetKind : std::uint8_t {
    Window,        // text: title; rect: the whole window
    CloseButton,   // text: the window's title; the title-bar close button
    Label,
    Heading,
    Button,
    HoverText,     // text: the hover text; rect: the widget it belongs to; hovered: shown
    Selectable,
    RadioButton,
    Combo,         // text: the shown text
    Hyperlink,
    Collapsing,    // text: the header; selected: open
    Separator,
    FramedGroup,
    ScrollArea,    // rect: the visible area
    Grid,          // text: the id
    Cell,
    FilledRect,    // colour
    Outline,       // colour
    PaintedText,   // colour, font_size; rect: the text's box
};

std::string_view kind_name(WidgetKind kind);

struct WidgetRecord {
    WidgetKind kind = WidgetKind::Label;
    std::string text;    // as the caller gave it, before display_text
    Rect rect;           // screen rectangle
    std::string window;  // title of the window it was drawn in ("" for the central panel)
    bool enabled = true;
    bool selected = false;  // selectables, radio buttons, open sections
    bool hovered = false;   // the pointer is over it (for HoverText: the text is shown)
    bool visible = true;    // some of it lies inside its window's visible area
    bool focused = false;   // has the keyboard focus (Space and Return press it)
    std::optional<Colour> colour;
    float font_size = 0;
};

// The records of the frame being drawn (after end_frame: of the last frame).
const std::vector<WidgetRecord>& recorded_widgets();

// ---------------------------------------------------------------------------------------------
// Implementation of the templates above.

namespace detail {
bool begin_central_panel();
void end_central_panel();
bool begin_window(std::string_view title, bool& open, const WindowOptions& options);
void end_window();
enum class LayoutKind : std::uint8_t { Horizontal, RightToLeft, Centred, Left };
void begin_layout(LayoutKind kind);
void end_layout();
void begin_framed_group();
void end_framed_group();
void begin_grid(std::string_view id, int columns, Vec2 spacing);
void end_grid();
// The cells of a cell_grid to draw: the indices [first, end) of the visible rows, and the cell a
// drag holds when it lies outside them.
struct CellSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::optional<std::uint64_t> held;
};
CellSpan begin_cell_grid(std::string_view id, std::uint64_t count, int columns, Vec2 size, Vec2 spacing);
void next_cell(std::uint64_t index);
void end_cell_grid();
void begin_scroll_area(float max_height);
void end_scroll_area();
bool begin_collapsing(std::string_view title);
void end_collapsing();
bool begin_combo(std::string_view id, std::string_view shown_text);
void end_combo();
}  // namespace detail

template <class Body>
void central_panel(Body&& body) {
    if (detail::begin_central_panel()) std::forward<Body>(body)();
    detail::end_central_panel();
}

template <class Body>
void window(std::string_view title, bool& open, const WindowOptions& options, Body&& body) {
    if (!open) return;
    if (detail::begin_window(title, open, options)) std::forward<Body>(body)();
    detail::end_window();
}

template <class Body>
void horizontal(Body&& body) {
    detail::begin_layout(detail::LayoutKind::Horizontal);
    std::forward<Body>(body)();
    detail::end_layout();
}

template <class Body>
void right_to_left(Body&& body) {
    detail::begin_layout(detail::LayoutKind::RightToLeft);
    std::forward<Body>(body)();
    detail::end_layout();
}

template <class Body>
void centred_column(Body&& body) {
    detail::begin_layout(detail::LayoutKind::Centred);
    std::forward<Body>(body)();
    detail::end_layout();
}

template <class Body>
void left_column(Body&& body) {
    detail::begin_layout(detail::LayoutKind::Left);
    std::forward<Body>(body)();
    detail::end_layout();
}

template <class Body>
void framed_group(Body&& body) {
    detail::begin_framed_group();
    std::forward<Body>(body)();
    detail::end_framed_group();
}

template <class Body>
void grid(std::string_view id, int columns, Vec2 spacing, Body&& body) {
    detail::begin_grid(id, columns, spacing);
    std::forward<Body>(body)();
    detail::end_grid();
}

template <class Draw>
void cell_grid(std::string_view id, std::uint64_t count, int columns, Vec2 size, Vec2 spacing, Draw&& draw) {
    const detail::CellSpan span = detail::begin_cell_grid(id, count, columns, size, spacing);
    const auto one = [&](std::uint64_t index) {
        detail::next_cell(index);
        draw(index);
    };
    if (span.held && *span.held < span.first) one(*span.held);
    for (std::uint64_t index = span.first; index < span.end; ++index) one(index);
    if (span.held && *span.held >= span.end) one(*span.held);
    detail::end_cell_grid();
}

template <class Body>
void scroll_area(float max_height, Body&& body) {
    detail::begin_scroll_area(max_height);
    std::forward<Body>(body)();
    detail::end_scroll_area();
}

template <class Body>
void collapsing(std::string_view title, Body&& body) {
    if (detail::begin_collapsing(title)) {
        std::forward<Body>(body)();
        detail::end_collapsing();
    }
}

template <class Entries>
void combo(std::string_view id, std::string_view shown_text, Entries&& entries) {
    if (detail::begin_combo(id, shown_text)) {
        std::forward<Entries>(entries)();
        detail::end_combo();
    }
}

// ---------------------------------------------------------------------------------------------
// Text shortened to the room left

// The width a button of `text` takes (its text and the frame's padding).
float button_width(std::string_view text);

// Which end of a text gives way when it is shortened.
enum class ShortenAt : std::uint8_t { End, Start };

// A one-line label in the body font that leaves `keep_free` points of the layout's remaining
// room, and the item spacing before them, to the widgets that follow it in a row (button_width
// of a button): a text too wide is cut at a whole character and
// "…" stands for what is cut; the whole text is then its hover text. The registry records the
// shown text, and a HoverText record with the whole text when it was cut.
void shortened_label(std::string_view text, float keep_free, ShortenAt at = ShortenAt::End);

}  // namespace trovik::ui
