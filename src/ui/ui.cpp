/*
 * Places, draws and records widgets on top of the toolkit's immediate-mode core, using its own
 * stack of Layout entries instead of the toolkit's cursor. begin_frame clears the per-frame state.
 * Windows and containers then push layouts that place their widgets with sizes remembered from the
 * previous frame in the window's storage. Each end call pops its layout and hands the room it took
 * to the parent. Every widget appends a WidgetRecord with its kind, text, rectangle, visibility
 * and state, which recorded_widgets returns. end_frame applies the frame's Tab step across the
 * widgets collected for focus and opens the link clicked during the frame.
 */
#include "ui/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/link_opener.hpp"
#include "ui/emoji.hpp"
#include "ui/fonts.hpp"

namespace trovik::ui {

namespace {

using detail::LayoutKind;

// Inset, in points, between a framed group's border and its content on each of the four sides.
constexpr float group_margin = 6.0f;
// Thickness of a separator's room across its flow: its height in a column, its width in a row.
constexpr float separator_room = 6.0f;
// Window padding of the full-display central panel, and also its margin from the display edges.
constexpr float central_margin = 8.0f;
// The leading "##" keeps the name out of sight in the toolkit while it still identifies the
// window.
constexpr const char* central_window_name = "##trovik_central_panel";
constexpr Colour link_colour{90, 170, 255, 255};

// How a layout moves its cursor: down a column, down a column with each widget centred, along a
// row, leftwards from the right edge, or across the columns of a grid.
enum class Flow : std::uint8_t { Vertical, Centred, Horizontal, RightToLeft, Grid };

// One level of the layout stack: the room given to a container and the cursors that move through
// it. A container's size is only known when it ends, so the last_ fields come from the previous
// frame's storage and let this frame place and centre widgets before the container ends.
struct Layout {
    Flow flow = Flow::Vertical;
    ImGuiID id = 0;        // key of what the layout remembers from the previous frame
    float left = 0;        // horizontal room: [left, right]
    float right = 0;
    float top = 0;
    float cursor_y = 0;    // vertical flows: top of the next widget
    float cursor_x = 0;    // rows: left of the next widget; right to left: its right edge
    float row_top = 0;
    float row_height = 0;       // this frame, so far
    float last_row_height = 0;  // previous frame: the height widgets are centred in
    // Starts inverted so that the first Add sets it; `any` tells whether it was extended at all.
    ImRect used{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    // Minimum size, set by min_width and min_height; used_size and end_root make the container at
    // least this large.
    float min_w = 0;
    float min_h = 0;
    bool fill_selectables = false;  // the list of an open combo
    // Grids.
    Vec2 spacing;
    // Column and row of the next grid cell; advance moves the column and end_row moves the row.
    int column = 0;
    int row = 0;
    std::vector<float> column_widths;       // this frame
    std::vector<float> last_column_widths;  // previous frame
    // Cell grids: each cell's place follows from its index.
    bool indexed = false;
    // Set by next_cell before each cell of an indexed grid; cell() derives the cell's row, column
    // and id from it.
    std::uint64_t cell_index = 0;
    std::uint64_t cell_columns = 1;
    Vec2 cell_size;
};

// Stack kept in step with the container layouts. Each container begin except windows, roots and
// combos pushes where it was placed, and the matching end pops it to build the rectangle it took.
struct Pending {
    Rect rect;  // where a container was placed in its parent at its start
};

// A widget Tab can reach, also where it lies outside its window's visible part.
struct Focusable {
    ImGuiID id = 0;
    ImGuiWindow* window = nullptr;
    // In screen space, kept so that move_focus can scroll the widget into view.
    ImRect rect;
};

// All state of the facade, one instance for the process. begin_frame clears the per-frame parts;
// grid_windows is never cleared here, so it carries over from frame to frame.
struct State {
    std::vector<WidgetRecord> records;
    std::vector<std::filesystem::path> dropped;
    platform::LinkOpener* links = nullptr;
    std::optional<std::string> clicked_url;
    std::vector<Layout> layouts;
    std::vector<Pending> pending;
    std::vector<std::string> window_names;
    // Per window, the number of times each kind-and-text key has appeared this frame, so equal
    // widgets get distinct ids.
    std::unordered_map<const ImGuiWindow*, std::unordered_map<std::string, int>> occurrences;
    // Keyboard focus: the widgets Tab walks through, in drawing order, and this frame's step.
    std::vector<Focusable> focusable;
    int tab_step = 0;
    // The window each cell grid was drawn in last, by the hash of its id alone.
    std::unordered_map<ImGuiID, ImGuiID> grid_windows;
};

State& state() {
    // Function-local static, created on first use and shared by every context.
    static State s;
    return s;
}

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
Vec2 vec(ImVec2 v) { return {v.x, v.y}; }
Rect rect_of(const ImRect& r) { return {vec(r.Min), vec(r.Max)}; }
ImRect im_rect(const Rect& r) { return {im(r.min), im(r.max)}; }
ImU32 im_colour(Colour c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// ASCII goes to the toolkit as it is, and the atlas always holds its glyphs.
bool plain_ascii(std::string_view text) {
    // Empty text counts as plain.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A text as the toolkit draws it; characters the atlas lacks are added before the next frame.
std::string shown(std::string_view text) {
    if (plain_ascii(text)) return std::string(text);
    // Only non-ASCII text pays for the mapping and the glyph request, so the common case costs a
    // single copy.
    std::string display = display_text(text);
    request_glyphs(display);
    return display;
}

ImFont* body_font() {
    // Falls back to the context's current font when install_fonts has built no set.
    ImFont* f = fonts().body;
    return f != nullptr ? f : ImGui::GetFont();
}
ImFont* heading_font() {
    ImFont* f = fonts().heading;
    return f != nullptr ? f : ImGui::GetFont();
}
// The size follows the font chosen: the fixed point size with the facade's font, otherwise the
// current font's size.
float body_size() { return fonts().body != nullptr ? body_font_size : ImGui::GetFontSize(); }
float heading_size() {
    return fonts().heading != nullptr ? heading_font_size : ImGui::GetFontSize();
}

Vec2 text_size(ImFont* font, float size, std::string_view display, float wrap_width = 0) {
    // A limit of FLT_MAX means nothing is cut; a wrap width of 0 means no wrapping.
    const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap_width, display.data(),
                                         display.data() + display.size());
    // Rounded up so that layout rectangles are whole points and never narrower than the glyphs.
    return {std::ceil(s.x), std::ceil(s.y)};
}

void draw_text(ImFont* font, float size, Vec2 pos, ImU32 colour, std::string_view display,
               float wrap_width = 0) {
    // Always draws on the current window's draw list, so it has to be called between that window's
    // Begin and End.
    ImGui::GetWindowDrawList()->AddText(font, size, im(pos), colour, display.data(),
                                        display.data() + display.size(), wrap_width);
}

// ---- registry -------------------------------------------------------------------------------

const std::string& current_window_name() {
    // A static, so the returned reference stays valid; the empty name stands for the central panel
    // and for code outside any window.
    static const std::string none;
    auto& names = state().window_names;
    return names.empty() ? none : names.back();
}

bool visible_in_window(const Rect& r) {
    // The current window's clip rectangle. A rectangle that only touches it at an edge counts as
    // hidden, because the comparisons are strict.
    const ImRect clip = ImGui::GetCurrentWindowRead()->ClipRect;
    return r.max.x > clip.Min.x && r.min.x < clip.Max.x && r.max.y > clip.Min.y &&
           r.min.y < clip.Max.y;
}

WidgetRecord& record(WidgetKind kind, std::string_view text, const Rect& r) {
    // Appends to this frame's records and returns the new entry so the caller can set
    // kind-specific fields. The reference holds only until the next record call, because
    // emplace_back may reallocate.
    WidgetRecord rec;
    rec.kind = kind;
    rec.text = std::string(text);
    rec.rect = r;
    rec.window = current_window_name();
    rec.visible = visible_in_window(r);
    // Hovered also counts while another item is active or a popup blocks the window, so a drag or
    // an open list does not hide hovering in the records.
    rec.hovered = ImGui::IsMouseHoveringRect(im(r.min), im(r.max)) &&
                  ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                         ImGuiHoveredFlags_AllowWhenBlockedByPopup);
    return state().records.emplace_back(std::move(rec));
}

// A widget's identity: kind, text and its count among equals in this window and frame.
ImGuiID widget_id(WidgetKind kind, std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    std::string key(kind_name(kind));
    // The NUL keeps kind and text apart, so that a kind name ending like the start of a text
    // cannot collide with another pair.
    key.push_back('\0');
    key.append(text);
    // Post-increment: the first "OK" button of a window hashes 0 and the second hashes 1. The
    // counts restart in begin_frame, so each widget keeps its id from frame to frame as long as
    // the drawing order stays the same.
    const int n = state().occurrences[window][key]++;
    // Seeded with the top of the window's id stack, so pushed ids scope these ids as they scope
    // the toolkit's own.
    ImGuiID id = ImHashStr(key.data(), key.size(), window->IDStack.back());
    return ImHashData(&n, sizeof n, id);
}

// Every enabled widget that reports clicks joins the widgets Tab walks through, wherever it
// lies: one outside the visible part of a scroll area is scrolled into view when it takes the
// focus.
void join_focus(ImGuiID id, const Rect& r) {
    ImGuiContext& g = *GImGui;
    // Disabled widgets are left out of the Tab order.
    if ((g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0) return;
    state().focusable.push_back({id, g.CurrentWindow, im_rect(r)});
}

// The widget shows the focus frame and answers Space and Return.
bool has_focus(ImGuiID id) {
    const ImGuiContext& g = *GImGui;
    // NavDisableHighlight is set while the focus is held without being shown, so such a widget
    // counts as unfocused.
    return g.NavId == id && !g.NavDisableHighlight;
}

// A widget's response to the pointer and the keyboard: a press and release on it, or, while
// it has the keyboard focus, Space (the toolkit's activation) or Return. It shows the focus
// frame while it has the focus.
bool press_behaviour(const ImRect& bb, ImGuiID id, bool* hovered, bool* held) {
    ImGuiContext& g = *GImGui;
    const bool enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    // ButtonBehavior covers the pointer and the toolkit's own activation; NavActivateInputId adds
    // the other key, and only while the widget is enabled.
    bool pressed = ImGui::ButtonBehavior(bb, id, hovered, held);
    if (enabled && g.NavActivateInputId == id) pressed = true;
    // Draws the focus frame only when this id holds the visible keyboard focus.
    ImGui::RenderNavHighlight(bb, id);
    return pressed;
}

// Tab and Shift+Tab move the focus to the next or previous widget of the focused window,
// round from the last to the first, and scroll it into view.
void move_focus() {
    State& s = state();
    ImGuiContext& g = *GImGui;
    // Nothing happens without a Tab press this frame or without any widget to focus.
    if (s.tab_step == 0 || s.focusable.empty()) return;
    const ImGuiWindow* scope =
        g.NavWindow != nullptr ? g.NavWindow->RootWindow : s.focusable.front().window->RootWindow;
    std::vector<Focusable> in_scope;
    for (const Focusable& entry : s.focusable) {
        if (entry.window->RootWindow == scope) in_scope.push_back(entry);
    }
    // When the scope holds no focusable widget, Tab cycles through all of them.
    if (in_scope.empty()) in_scope = s.focusable;
    const auto n = static_cast<std::ptrdiff_t>(in_scope.size());
    // Used when the current focus is not among them: Tab starts at the first widget and Shift+Tab
    // at the last.
    std::ptrdiff_t next = s.tab_step > 0 ? 0 : n - 1;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (in_scope[static_cast<std::size_t>(i)].id == g.NavId) {
            // The toolkit gives a window's first widget the focus unseen: the first Tab shows it.
            next = g.NavDisableHighlight ? i : ((i + s.tab_step) % n + n) % n;
            break;
        }
    }
    const Focusable& target = in_scope[static_cast<std::size_t>(next)];
    // The window changes only when the target lies elsewhere, such as inside a child scroll area.
    if (g.NavWindow != target.window) ImGui::FocusWindow(target.window);
    ImGui::SetFocusID(target.id, target.window);
    g.NavDisableHighlight = false;
    // Pointer hovering stays off until the mouse moves, so it does not take the focus frame back.
    g.NavDisableMouseHover = true;
    // Scroll areas holding it, innermost first, scroll as little as brings it into view.
    ImGui::ScrollToRectEx(target.window, target.rect, ImGuiScrollFlags_KeepVisibleEdgeY);
}

// ---- layout ---------------------------------------------------------------------------------

Layout& top() { return state().layouts.back(); }

// The current window's state storage: all remembered sizes are per window.
ImGuiStorage* storage() { return ImGui::GetStateStorage(); }

Vec2 remembered_size(ImGuiID id) {
    // Last frame's size of the container with this id, or 0 by 0 on its first frame. Each key
    // hashes "w" or "h" with the id as seed.
    return {storage()->GetFloat(ImHashStr("w", 0, id), 0.0f),
            storage()->GetFloat(ImHashStr("h", 0, id), 0.0f)};
}

void remember_size(ImGuiID id, Vec2 size) {
    storage()->SetFloat(ImHashStr("w", 0, id), size.x);
    storage()->SetFloat(ImHashStr("h", 0, id), size.y);
}

// Containers without text are told apart by their occurrence count. The nth layout of a window
// keeps its id, and so its remembered size, as long as the drawing order holds.
ImGuiID anonymous_id(std::string_view what) { return widget_id(WidgetKind::FramedGroup, what); }

float available_width(const Layout& l) {
    switch (l.flow) {
        // In rows the room runs from the cursor. For example, with right = 500 and cursor_x = 320
        // it is 180; it is never negative.
        case Flow::Horizontal: return std::max(0.0f, l.right - l.cursor_x);
        case Flow::RightToLeft: return std::max(0.0f, l.cursor_x - l.left);
        default: return std::max(0.0f, l.right - l.left);
    }
}

// Where a widget of `size` goes next; advance() then takes the room.
Rect place(Layout& l, Vec2 size) {
    Vec2 pos;
    switch (l.flow) {
        case Flow::Vertical: pos = {l.left, l.cursor_y}; break;
        case Flow::Centred:
            // Centred horizontally in the room. For example, a room of 0 to 300 and a widget 100
            // wide give x = 100; a widget wider than the room starts at left.
            pos = {l.left + std::max(0.0f, (l.right - l.left - size.x) / 2), l.cursor_y};
            break;
        case Flow::Horizontal: {
            // Rows centre each widget vertically in the taller of last frame's row and itself. For
            // example, a row 30 tall last frame and a widget 20 tall put the widget 5 below
            // row_top.
            const float row = std::max(l.last_row_height, size.y);
            pos = {l.cursor_x, l.row_top + (row - size.y) / 2};
            break;
        }
        case Flow::RightToLeft: {
            const float row = std::max(l.last_row_height, size.y);
            pos = {l.cursor_x - size.x, l.row_top + (row - size.y) / 2};
            break;
        }
        case Flow::Grid: {
            // x sums, over the earlier columns, the wider of this frame's and last frame's width
            // plus the spacing. For example, widths 40 and 60 with spacing 8 put the third column
            // at left + 116, so columns line up over rows.
            float x = l.left;
            for (int c = 0; c < l.column; ++c) {
                const auto i = static_cast<std::size_t>(c);
                float w = i < l.column_widths.size() ? l.column_widths[i] : 0.0f;
                if (i < l.last_column_widths.size()) w = std::max(w, l.last_column_widths[i]);
                x += w + l.spacing.x;
            }
            const float row = std::max(l.last_row_height, size.y);
            pos = {x, l.row_top + (row - size.y) / 2};
            break;
        }
    }
    // Floored so that widgets start on whole pixels and lines stay crisp.
    pos = {std::floor(pos.x), std::floor(pos.y)};
    return {pos, {pos.x + size.x, pos.y + size.y}};
}

void extend_used(Layout& l, const Rect& r) {
    l.used.Add(im_rect(r));
    l.any = true;
}

// Moves the cursor past r with the style's item spacing and grows the used area. In a grid it only
// notes the column's width and row height; end_row moves down.
void advance(Layout& l, const Rect& r) {
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    extend_used(l, r);
    switch (l.flow) {
        case Flow::Vertical:
        case Flow::Centred: l.cursor_y = r.max.y + spacing.y; break;
        case Flow::Horizontal:
            l.cursor_x = r.max.x + spacing.x;
            l.row_height = std::max(l.row_height, r.height());
            break;
        case Flow::RightToLeft:
            l.cursor_x = r.min.x - spacing.x;
            l.row_height = std::max(l.row_height, r.height());
            break;
        case Flow::Grid: {
            const auto i = static_cast<std::size_t>(l.column);
            if (l.column_widths.size() <= i) l.column_widths.resize(i + 1, 0.0f);
            l.column_widths[i] = std::max(l.column_widths[i], r.width());
            l.row_height = std::max(l.row_height, r.height());
            ++l.column;
            break;
        }
    }
}

// Takes room for a widget and tells the toolkit, so hit-testing, clipping and the window's
// content size know of it.
void allocate_at(const Rect& r, ImGuiID id, bool* visible) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Moves the toolkit's cursor to r first, so ItemSize grows the window's content size to r and
    // not to where the toolkit's cursor happened to be.
    window->DC.CursorPos = im(r.min);
    ImGui::ItemSize(ImVec2(r.width(), r.height()));
    // An active widget must say every frame that it is still there, or the toolkit drops it.
    if (id != 0) ImGui::KeepAliveID(id);
    // ItemAdd returns false when r is clipped away; callers then skip drawing and interaction.
    const bool shown = ImGui::ItemAdd(im_rect(r), id);
    if (visible != nullptr) *visible = shown;
}

// Place, advance and tell the toolkit, in that order; callers that need the rectangle without
// taking room call place alone.
Rect allocate(Vec2 size, ImGuiID id, bool* visible = nullptr) {
    Rect r = place(top(), size);
    advance(top(), r);
    allocate_at(r, id, visible);
    return r;
}

// A cell grid's cells: identified by index, placed by row and column.
ImGuiID grid_cell_id(ImGuiID grid, std::uint64_t index) { return ImHashData(&index, sizeof index, grid); }

double grid_row_top(const Layout& l, std::uint64_t row) {
    // Computed in double so the rows of very long grids keep their precision. For example, top
    // 100, cell height 50 and spacing 4 give row 10 its top at 640.
    return std::floor(static_cast<double>(l.top) + static_cast<double>(row) * (l.cell_size.y + l.spacing.y));
}

// The cell a drag holds, kept across frames in the window's storage.
ImGuiID held_key(ImGuiID grid, bool high) { return ImHashStr(high ? "held_hi" : "held_lo", 0, grid); }

void remember_held(ImGuiID grid, std::uint64_t index) {
    // Storage holds ints, so the 64-bit index is split into two halves that remembered_held joins
    // again. begin_cell_grid only trusts the result while the toolkit's active id is still that
    // cell.
    storage()->SetInt(held_key(grid, false), static_cast<int>(static_cast<std::uint32_t>(index)));
    storage()->SetInt(held_key(grid, true), static_cast<int>(static_cast<std::uint32_t>(index >> 32)));
}

std::uint64_t remembered_held(ImGuiID grid) {
    const auto lo = static_cast<std::uint32_t>(storage()->GetInt(held_key(grid, false), 0));
    const auto hi = static_cast<std::uint32_t>(storage()->GetInt(held_key(grid, true), 0));
    // 0 when nothing was stored under either key.
    return (std::uint64_t{hi} << 32) | lo;
}

Layout root_layout_for_current_window() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    Layout l;
    l.flow = Flow::Vertical;
    // The root spans the window's work rectangle horizontally and starts where the toolkit's
    // cursor stands after Begin.
    l.left = window->WorkRect.Min.x;
    l.right = window->WorkRect.Max.x;
    l.top = l.cursor_y = window->DC.CursorPos.y;
    return l;
}

// The size a finished layout took, with its minimum.
Vec2 used_size(const Layout& l, Vec2 origin) {
    Vec2 size{0, 0};
    // Measured from the origin to the far corner of the used area, so any offset before the first
    // widget counts. For example, origin (10, 10), used maximum (110, 40) and min_w 150 give (150,
    // 30).
    if (l.any) size = {l.used.Max.x - origin.x, l.used.Max.y - origin.y};
    return {std::max(size.x, l.min_w), std::max(size.y, l.min_h)};
}

// The right edge of the room a container placed at `at` may grow to.
float right_edge(const Layout& parent, const Rect& at) {
    // In a right-to-left parent a child ends at the edge it was placed at; elsewhere it may reach
    // the parent's right.
    return parent.flow == Flow::RightToLeft ? at.max.x : parent.right;
}

// Containers: begin places them in the parent with last frame's size, end takes the room.
Layout& push_child(Flow flow, ImGuiID id, Vec2 origin, float left, float right) {
    Layout l;
    l.flow = flow;
    l.id = id;
    l.left = left;
    l.right = right;
    l.top = l.cursor_y = l.row_top = origin.y;
    l.cursor_x = flow == Flow::RightToLeft ? right : left;
    // Seeded with the container's remembered height; for rows end_layout stores the row height
    // there, which centres the next frame's widgets. Grids overwrite it.
    l.last_row_height = remembered_size(id).y;
    state().layouts.push_back(std::move(l));
    // The reference holds only until the next push onto the layout stack.
    return state().layouts.back();
}

void finish_child(Rect taken) {
    // The child is gone after this; `taken` carries everything the parent needs.
    state().layouts.pop_back();
    Layout& parent = top();
    advance(parent, taken);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The window's content bounds grow to the container's rectangle, so margins and minimum sizes
    // count for scrolling and auto-fit.
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, taken.max.x);
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, taken.max.y);
}

void begin_root(bool fill_selectables = false) {
    // fill_selectables is only set for the list of an open combo.
    Layout l = root_layout_for_current_window();
    l.fill_selectables = fill_selectables;
    state().layouts.push_back(std::move(l));
}

void end_root() {
    // Moved out before pop_back destroys it.
    Layout l = std::move(top());
    state().layouts.pop_back();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A minimum size in a window's own layout reserves the room.
    if (l.min_w > 0 || l.min_h > 0) {
        window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, l.left + l.min_w);
        window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, l.top + l.min_h);
    }
}

// The id of a window's title and the place of its close button, which the toolkit draws
// itself: a square of the font size at the right end of the title bar.
Rect close_button_rect(const ImGuiWindow* window) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect bar = window->TitleBarRect();
    // The window's own font size, which the toolkit also uses for the button.
    const float size = window->CalcFontSize();
    const float x1 = bar.Max.x - style.FramePadding.x;
    return {{x1 - size, bar.Min.y + style.FramePadding.y},
            {x1, bar.Min.y + style.FramePadding.y + size}};
}

}  // namespace

// ---- frame ----------------------------------------------------------------------------------

void begin_frame(const FrameContext& context) {
    State& s = state();
    // Has to run before any window of the frame. Records, names and occurrence counts start
    // afresh, which is what makes widget ids repeat from frame to frame.
    s.records.clear();
    s.dropped.assign(context.dropped_files.begin(), context.dropped_files.end());
    s.links = context.links;
    s.clicked_url.reset();
    s.layouts.clear();
    s.pending.clear();
    s.window_names.clear();
    s.occurrences.clear();
    s.focusable.clear();
    // The keyboard reaches every widget: Tab moves the focus, Space and Return press.
    ImGuiIO& io = ImGui::GetIO();
    // Set again each frame, so keyboard navigation stays on even if something else clears the
    // flag.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // A negative entry means Tab is not mapped, and then there is no Tab step.
    const int tab = io.KeyMap[ImGuiKey_Tab];
    // Only a plain or Shift Tab counts: Shift gives -1, plain gives +1, and Ctrl or Alt gives 0.
    s.tab_step = tab >= 0 && ImGui::IsKeyPressed(tab) && !io.KeyCtrl && !io.KeyAlt ? (io.KeyShift ? -1 : 1) : 0;
}

void end_frame() {
    State& s = state();
    // Runs after every window, so focus moves to a widget drawn this frame. Only the last link
    // clicked in the frame opens, because each click overwrites clicked_url.
    move_focus();
    if (s.clicked_url && s.links != nullptr) s.links->open(*s.clicked_url);
    s.clicked_url.reset();
}

std::span<const std::filesystem::path> dropped_files() { return state().dropped; }

const std::vector<WidgetRecord>& recorded_widgets() { return state().records; }

// These names are also hashed into widget_id, so renaming a kind changes the ids of all its
// widgets.
std::string_view kind_name(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Window: return "window";
        case WidgetKind::CloseButton: return "close button";
        case WidgetKind::Label: return "label";
        case WidgetKind::Heading: return "heading";
        case WidgetKind::Button: return "button";
        case WidgetKind::HoverText: return "hover text";
        case WidgetKind::Selectable: return "selectable";
        case WidgetKind::RadioButton: return "radio button";
        case WidgetKind::Combo: return "combo";
        case WidgetKind::Hyperlink: return "hyperlink";
        case WidgetKind::Collapsing: return "collapsing";
        case WidgetKind::Separator: return "separator";
        case WidgetKind::FramedGroup: return "framed group";
        case WidgetKind::ScrollArea: return "scroll area";
        case WidgetKind::Grid: return "grid";
        case WidgetKind::Cell: return "cell";
        case WidgetKind::FilledRect: return "filled rect";
        case WidgetKind::Outline: return "outline";
        case WidgetKind::PaintedText: return "painted text";
    }
    // Reached for values outside the enumeration.
    return "widget";
}

// ---- windows --------------------------------------------------------------------------------

namespace detail {

bool begin_central_panel() {
    const ImGuiIO& io = ImGui::GetIO();
    // Covers the whole display every frame, with no decoration, kept behind other windows and
    // skipped by window focus navigation.
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(io.DisplaySize, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(central_margin, central_margin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavFocus;
    const bool shown = ImGui::Begin(central_window_name, nullptr, flags);
    // The pushed style values only matter while Begin builds the window, so they are popped right
    // away.
    ImGui::PopStyleVar(3);
    // An empty name marks the panel in the records.
    state().window_names.emplace_back();
    ImGui::PushFont(body_font());
    record(WidgetKind::Window, "", rect_of(ImGui::GetCurrentWindow()->Rect()));
    begin_root();
    // end_central_panel is needed whatever this returns, because the toolkit pairs every Begin
    // with End.
    return shown;
}

void end_central_panel() {
    end_root();
    ImGui::PopFont();
    state().window_names.pop_back();
    ImGui::End();
}

bool begin_window(std::string_view title, bool& open, const WindowOptions& options) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiWindowFlags flags = ImGuiWindowFlags_None;
    if (options.anchor_centre) {
        // Pinned to the display centre by a 0.5 pivot, every frame, and made immovable.
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        flags |= ImGuiWindowFlags_NoMove;
    }
    if (!options.collapsible) flags |= ImGuiWindowFlags_NoCollapse;
    if (options.fit_height) {
        // Height 0 asks the toolkit to fit the content, every frame, within the given height.
        const float width = options.default_size.x;
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, options.default_size.y));
        ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
    } else {
        // A window the user cannot resize always has its given size.
        ImGui::SetNextWindowSize(im(options.default_size),
                                 options.resizable ? ImGuiCond_FirstUseEver : ImGuiCond_Always);
    }
    if (!options.resizable) flags |= ImGuiWindowFlags_NoResize;

    // The toolkit knows the window by its shown title, so the same title means the same window and
    // the same remembered state.
    const std::string display = shown(title);
    // Pushed before Begin so the title bar uses the body font too; end_window pops it after End,
    // in mirror order.
    ImGui::PushFont(body_font());
    const bool shown = ImGui::Begin(display.c_str(), &open, flags);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Records and window_names keep the raw title, not its mapped display form.
    state().window_names.emplace_back(title);
    record(WidgetKind::Window, title, rect_of(window->Rect())).visible = true;
    // The title bar lies outside the content's clipping, yet is always on show.
    record(WidgetKind::CloseButton, title, close_button_rect(window)).visible = true;
    begin_root();
    return shown;
}

void end_window() {
    end_root();
    state().window_names.pop_back();
    ImGui::End();
    ImGui::PopFont();
}

// ---- layouts --------------------------------------------------------------------------------

void begin_layout(LayoutKind kind) {
    // Room in the parent comes from last frame's size. Rows, right-to-left areas and centred
    // columns take the whole available width and last frame's height. Left takes just last frame's
    // size.
    Layout& parent = top();
    const ImGuiID id = anonymous_id("layout");
    const Vec2 last = remembered_size(id);
    Flow flow = Flow::Vertical;
    float left = 0;
    float right = parent.right;
    Rect at;
    switch (kind) {
        case LayoutKind::Horizontal:
            flow = Flow::Horizontal;
            at = place(parent, {available_width(parent), last.y});
            left = at.min.x;
            break;
        case LayoutKind::RightToLeft:
            // The rest of the row, or a whole line of its own in a vertical layout.
            flow = Flow::RightToLeft;
            at = place(parent, {available_width(parent), last.y});
            left = at.min.x;
            // The child's cursor starts at this right edge and moves left.
            right = at.max.x;
            break;
        case LayoutKind::Centred:
            flow = Flow::Centred;
            at = place(parent, {available_width(parent), last.y});
            left = at.min.x;
            right = right_edge(parent, at);
            break;
        case LayoutKind::Left:
            flow = Flow::Vertical;
            at = place(parent, last);
            left = at.min.x;
            right = right_edge(parent, at);
            break;
    }
    // Pending and the child layout are pushed together; end_layout pops both.
    state().pending.push_back({at});
    push_child(flow, id, at.min, left, right);
}

void end_layout() {
    const Layout& l = top();
    const Rect at = state().pending.back().rect;
    state().pending.pop_back();
    // For example, a row placed at x = 10 in a parent whose right is 400 claims a width of at
    // least 390.
    Vec2 size = used_size(l, at.min);
    if (l.flow == Flow::Horizontal || l.flow == Flow::RightToLeft) {
        size.y = std::max(size.y, l.row_height);
    }
    // Rows, right-to-left areas and centred columns claim the whole width they were given.
    if (l.flow != Flow::Vertical) size.x = std::max(size.x, l.right - at.min.x);
    remember_size(l.id, {size.x, l.flow == Flow::Vertical ? size.y : std::max(size.y, 0.0f)});
    if (l.flow == Flow::Horizontal || l.flow == Flow::RightToLeft) {
        // Rows overwrite the remembered height with their row height, which push_child reads back
        // to centre the next frame's widgets.
        storage()->SetFloat(ImHashStr("h", 0, l.id), l.row_height);
    }
    // The parent advances by the final size. That may differ from the size placed at the start,
    // and the difference shows up from the next frame on.
    finish_child({at.min, {at.min.x + size.x, at.min.y + size.y}});
}

void begin_framed_group() {
    Layout& parent = top();
    const ImGuiID id = anonymous_id("group");
    const Rect at = place(parent, remembered_size(id));
    state().pending.push_back({at});
    const float right = right_edge(parent, at);
    // The content starts group_margin inside the group's corner and keeps group_margin free from
    // the right edge.
    push_child(Flow::Vertical, id, {at.min.x + group_margin, at.min.y + group_margin},
               at.min.x + group_margin, right - group_margin);
}

void end_framed_group() {
    const Layout& l = top();
    const Rect at = state().pending.back().rect;
    state().pending.pop_back();
    const Vec2 inner = used_size(l, {at.min.x + group_margin, at.min.y + group_margin});
    // For example, content 100 by 40 gives a group 112 by 52.
    const Vec2 size{inner.x + 2 * group_margin, inner.y + 2 * group_margin};
    const Rect taken{at.min, {at.min.x + size.x, at.min.y + size.y}};
    remember_size(l.id, size);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The border is drawn after the content, with the style's frame rounding.
    ImGui::GetWindowDrawList()->AddRect(im(taken.min), im(taken.max),
                                        ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    finish_child(taken);
    // Recorded after finish_child, with the group's final rectangle.
    record(WidgetKind::FramedGroup, "", taken);
}

void begin_grid(std::string_view id_text, int columns, Vec2 spacing) {
    Layout& parent = top();
    // Known by its id text within the window's id scope, not by occurrence, so the same text
    // shares the remembered widths.
    const ImGuiID id = ImHashStr(id_text.data(), id_text.size(), ImGui::GetCurrentWindow()->IDStack.back());
    const Rect at = place(parent, remembered_size(id));
    state().pending.push_back({at});
    Layout& l = push_child(Flow::Grid, id, at.min, at.min.x, parent.right);
    l.spacing = spacing;
    // Row 0's remembered height, keyed by the row number hashed with the grid's id.
    l.last_row_height = storage()->GetFloat(ImHashData(&l.row, sizeof l.row, id), 0.0f);
    // Only the given number of columns is read back; a negative count reads none.
    l.last_column_widths.resize(static_cast<std::size_t>(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c) {
        l.last_column_widths[static_cast<std::size_t>(c)] =
            storage()->GetFloat(ImHashStr("col", 0, ImHashData(&c, sizeof c, id)), 0.0f);
    }
    record(WidgetKind::Grid, id_text, at);
}

}  // namespace detail

void end_row() {
    Layout& l = top();
    if (l.flow != Flow::Grid) return;
    // Stores this row's height for the next frame under the row number and the grid's id.
    storage()->SetFloat(ImHashData(&l.row, sizeof l.row, l.id), l.row_height);
    // An empty row moves nothing, so it adds no spacing.
    if (l.column > 0 || l.row_height > 0) {
        l.row_top += l.row_height + l.spacing.y;
    }
    l.cursor_y = l.row_top;
    l.row_height = 0;
    l.column = 0;
    ++l.row;
    // Loads the next row's remembered height so that its widgets are centred in it.
    l.last_row_height = storage()->GetFloat(ImHashData(&l.row, sizeof l.row, l.id), 0.0f);
}

namespace detail {

void end_grid() {
    // Closes a row the caller left unfinished.
    if (top().column > 0) end_row();
    Layout& l = top();
    for (std::size_t c = 0; c < l.column_widths.size(); ++c) {
        const int ci = static_cast<int>(c);
        storage()->SetFloat(ImHashStr("col", 0, ImHashData(&ci, sizeof ci, l.id)), l.column_widths[c]);
    }
    const Rect at = state().pending.back().rect;
    state().pending.pop_back();
    const Vec2 size = used_size(l, at.min);
    remember_size(l.id, size);
    Rect taken{at.min, {at.min.x + size.x, at.min.y + size.y}};
    // The grid's record was made at its start; give it its final extent.
    for (auto it = state().records.rbegin(); it != state().records.rend(); ++it) {
        // Matched by kind and starting corner: the latest Grid record that begins where this grid
        // was placed.
        if (it->kind == WidgetKind::Grid && it->rect.min == at.min) {
            it->rect = taken;
            break;
        }
    }
    finish_child(taken);
}

CellSpan begin_cell_grid(std::string_view id_text, std::uint64_t count, int columns, Vec2 size, Vec2 spacing) {
    Layout& parent = top();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = ImHashStr(id_text.data(), id_text.size(), window->IDStack.back());
    // Keyed by the id text alone, without the window's scope, so scroll_to_top can find the window
    // from the text.
    state().grid_windows[ImHashStr(id_text.data(), id_text.size(), 0)] = window->ID;
    // Fewer than one column counts as one.
    const std::uint64_t across = static_cast<std::uint64_t>(std::max(columns, 1));
    // Division rounded up. For example, 10 cells 3 across make 4 rows.
    const std::uint64_t rows = count / across + (count % across != 0 ? 1 : 0);
    Vec2 extent{0, 0};
    if (count > 0) {
        const auto shown_columns = static_cast<float>(std::min(count, across));
        // For example, 10 cells 3 across, each 50 by 60 with spacing 4 by 4, give 3 × 50 + 2 × 4 =
        // 158 wide and 4 × 64 − 4 = 252 tall.
        extent = {shown_columns * size.x + (shown_columns - 1) * spacing.x,
                  static_cast<float>(static_cast<double>(rows) * (size.y + spacing.y) - spacing.y)};
    }
    const Rect at = place(parent, extent);
    state().pending.push_back({at});
    // The child layout only carries the grid's geometry; each cell places itself from its index.
    Layout& l = push_child(Flow::Grid, id, at.min, at.min.x, parent.right);
    l.spacing = spacing;
    l.indexed = true;
    l.cell_columns = across;
    l.cell_size = size;
    record(WidgetKind::Grid, id_text, at);

    // The rows that overlap the window's visible area, by the test visible_in_window makes.
    const ImRect clip = window->ClipRect;
    const auto overlaps = [&](std::uint64_t row) {
        const double y = grid_row_top(l, row);
        return y + size.y > clip.Min.y && y < clip.Max.y;
    };
    std::uint64_t first = 0;
    std::uint64_t end = rows;
    const double pitch = static_cast<double>(size.y) + spacing.y;
    // With zero pitch or no rows, every row is taken.
    if (pitch > 0 && rows > 0) {
        const auto row_near = [&](double y) {
            const double row = std::floor((y - l.top) / pitch);
            // Row index estimated from y, clamped to the range 0 to rows.
            return row <= 0 ? std::uint64_t{0} : std::min(rows, static_cast<std::uint64_t>(row));
        };
        // The estimate starts one cell height above the clip, and the loops then step until
        // overlaps agrees, so rounding in the estimate cannot drop or add a row.
        first = row_near(clip.Min.y - size.y);
        while (first > 0 && overlaps(first - 1)) --first;
        while (first < rows && !overlaps(first)) ++first;
        // For example, top 0, pitch 64, cell height 60 and clip 100 to 300 give first = 1 and end
        // = 5, so rows 1 to 4 are shown.
        end = std::max(first, row_near(clip.Max.y));
        while (end < rows && overlaps(end)) ++end;
        while (end > first && !overlaps(end - 1)) --end;
    }
    // The span is in cell indices; end is clamped to count for a last row that is not full.
    CellSpan span{.first = first * across, .end = std::min(count, end * across), .held = std::nullopt};
    // The cell a drag began on takes part until the drag ends, also when scrolled out of view.
    const std::uint64_t held = remembered_held(id);
    // A cell scrolled out of view joins only while the toolkit still holds it active, so a stale
    // remembered index is ignored.
    if (held < count && (held < span.first || held >= span.end) && GImGui->ActiveId == grid_cell_id(id, held)) {
        span.held = held;
    }
    return span;
}

// Set before each cell of an indexed grid; cell() places the cell by this index.
void next_cell(std::uint64_t index) { top().cell_index = index; }

void end_cell_grid() {
    const Rect at = state().pending.back().rect;
    state().pending.pop_back();
    // Takes exactly the extent computed at the start, because indexed cells never advance the
    // layout.
    finish_child(at);
}

void begin_scroll_area(float max_height) {
    Layout& parent = top();
    const ImGuiID id = anonymous_id("scroll");
    const float width = available_width(parent);
    float height = 0;  // the toolkit's "what the window leaves"
    // With a finite maximum, the height is last frame's content height, capped at the maximum and
    // at least 1. On its first frame the area is the maximum.
    if (std::isfinite(max_height)) {
        const float content = storage()->GetFloat(ImHashStr("content", 0, id), max_height);
        height = std::max(1.0f, std::min(max_height, content));
    } else {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // Otherwise the area runs down to the bottom of the window's work rectangle; place with
        // height 0 only reads where it would start.
        height = std::max(1.0f, window->WorkRect.Max.y - place(parent, {width, 0}).min.y);
    }
    const Rect at = place(parent, {width, height});
    state().pending.push_back({at});
    ImGui::GetCurrentWindow()->DC.CursorPos = im(at.min);
    // The area is a child window; a fresh root layout starts inside it, carrying the area's id.
    ImGui::BeginChild(id, ImVec2(width, height), false, ImGuiWindowFlags_None);
    Layout l = root_layout_for_current_window();
    l.id = id;
    state().layouts.push_back(std::move(l));
}

void end_scroll_area() {
    const Layout l = top();
    state().layouts.pop_back();
    const float content_height =
        l.any ? std::max(l.used.Max.y - l.top, l.min_h) : std::max(0.0f, l.min_h);
    const Rect visible = rect_of(ImGui::GetCurrentWindow()->Rect());
    ImGui::EndChild();
    // Kept by the parent window, which reads it before the area exists next frame.
    storage()->SetFloat(ImHashStr("content", 0, l.id), content_height);
    const Rect at = state().pending.back().rect;
    state().pending.pop_back();
    Layout& parent = top();
    // The parent advances by the area's planned rectangle, not by its content.
    advance(parent, at);
    // The record has the child window's own rectangle, taken before EndChild.
    record(WidgetKind::ScrollArea, "", visible);
}

bool begin_collapsing(std::string_view title) {
    const std::string display = shown(title);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The section is known by its header text alone, as the toolkit remembers it.
    const ImGuiID id = window->GetID(display.data(), display.data() + display.size());
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = body_size();
    const Vec2 ts = text_size(body_font(), size, display);
    const float height = size + 2 * style.FramePadding.y;
    bool visible = false;
    const Rect r = allocate({std::max(available_width(top()), ts.x + height + style.FramePadding.x), height},
                            id, &visible);
    ImGuiStorage* st = window->DC.StateStorage;
    // Open or closed is kept in the window's storage under the header's id; a section starts
    // closed.
    bool open = st->GetInt(id, 0) != 0;
    join_focus(id, r);
    bool hovered = false;
    bool held = false;
    // Only a visible header can toggle; a press flips the state and stores it.
    if (visible && press_behaviour(im_rect(r), id, &hovered, &held)) {
        open = !open;
        st->SetInt(id, open ? 1 : 0);
    }
    if (visible) {
        const ImGuiCol bg = held && hovered ? ImGuiCol_HeaderActive
                            : hovered       ? ImGuiCol_HeaderHovered
                                            : ImGuiCol_Header;
        ImGui::RenderFrame(im(r.min), im(r.max), ImGui::GetColorU32(bg), false, style.FrameRounding);
        ImGui::RenderArrow(window->DrawList,
                           ImVec2(r.min.x + style.FramePadding.x, r.min.y + style.FramePadding.y),
                           ImGui::GetColorU32(ImGuiCol_Text), open ? ImGuiDir_Down : ImGuiDir_Right,
                           1.0f);
        draw_text(body_font(), size, {r.min.x + height + style.FramePadding.x, r.min.y + style.FramePadding.y},
                  ImGui::GetColorU32(ImGuiCol_Text), display);
    }
    WidgetRecord& rec = record(WidgetKind::Collapsing, title, r);
    rec.selected = open;
    rec.focused = has_focus(id);
    // A closed section pushes nothing, so end_collapsing pairs only with a true return.
    if (!open) return false;
    Layout& parent = top();
    const Rect at = place(parent, {0, 0});
    state().pending.push_back({at});
    const float indent = style.IndentSpacing;
    // The content is indented by the style's IndentSpacing under the header.
    push_child(Flow::Vertical, id, at.min, at.min.x + indent, parent.right);
    top().cursor_x = at.min.x + indent;
    return true;
}

void end_collapsing() {
    const Layout& l = top();
    const Rect at = state().pending.back().rect;
    state().pending.pop_back();
    const Vec2 size = used_size(l, at.min);
    finish_child({at.min, {at.min.x + size.x, at.min.y + size.y}});
}

bool begin_combo(std::string_view id_text, std::string_view shown_text) {
    const std::string display = shown(shown_text);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = body_size();
    const float frame = size + 2 * style.FramePadding.y;
    const Vec2 ts = text_size(body_font(), size, display);
    // At least 120 points wide, with room for the text and for the arrow square at the right.
    const float width = std::max(120.0f, ts.x + 2 * style.FramePadding.x + frame);
    Layout& parent = top();
    const Rect r = place(parent, {width, frame});
    advance(parent, r);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Kept by index, not by reference, because later appends may move the records.
    const std::size_t index = state().records.size();
    record(WidgetKind::Combo, shown_text, r);
    window->DC.CursorPos = im(r.min);
    ImGui::SetNextItemWidth(width);
    const std::string label = "##" + std::string(id_text);
    // The same id the toolkit's combo gets from this label, so focus and activation refer to the
    // toolkit's widget.
    const ImGuiID combo_id = window->GetID(label.c_str());
    join_focus(combo_id, r);
    state().records[index].focused = has_focus(combo_id);
    // The toolkit's regular list height counts its own line height, shorter than the facade's
    // entries: its list would scroll before its eighth entry.
    const bool open = ImGui::BeginCombo(label.c_str(), nullptr, ImGuiComboFlags_HeightLargest);
    // The shown text is drawn here, not by the toolkit, which would cut it at "##". An open
    // combo has made its list the current window, so the parent's draw list is named.
    window->DrawList->PushClipRect(im(r.min), ImVec2(r.max.x - frame, r.max.y), true);
    window->DrawList->AddText(body_font(), size,
                              ImVec2(r.min.x + style.FramePadding.x, r.min.y + style.FramePadding.y),
                              ImGui::GetColorU32(ImGuiCol_Text), display.data(),
                              display.data() + display.size());
    window->DrawList->PopClipRect();
    state().records[index].selected = open;
    // The list gets its own root with fill_selectables, so its entries span its width and close it
    // when pressed.
    if (open) begin_root(true);
    return open;
}

void end_combo() {
    // end_combo pairs only with a true return, as the toolkit's EndCombo does.
    end_root();
    ImGui::EndCombo();
}

}  // namespace detail

// ---- text -----------------------------------------------------------------------------------

namespace {

void text_widget(WidgetKind kind, ImFont* font, float size, std::string_view text) {
    const std::string display = shown(text);
    const Layout& l = top();
    // Text wraps only in columns, at the room's width; in rows and grids it stays on one line.
    const bool wraps = l.flow == Flow::Vertical || l.flow == Flow::Centred;
    const float wrap = wraps ? available_width(l) : 0.0f;
    const Vec2 ts = text_size(font, size, display, wrap);
    const ImGuiID id = widget_id(kind, text);
    bool visible = false;
    const Rect r = allocate(ts, id, &visible);
    // Clipped text is not drawn but still takes its room and gets a record.
    if (visible) draw_text(font, size, r.min, ImGui::GetColorU32(ImGuiCol_Text), display, wrap);
    record(kind, text, r);
}

}  // namespace

void label(std::string_view text) { text_widget(WidgetKind::Label, body_font(), body_size(), text); }

void heading(std::string_view text) {
    text_widget(WidgetKind::Heading, heading_font(), heading_size(), text);
}

// ---- clickable widgets ----------------------------------------------------------------------

bool button(std::string_view text, bool enabled) {
    const std::string display = shown(text);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = body_size();
    const Vec2 ts = text_size(body_font(), size, display);
    const ImGuiID id = widget_id(WidgetKind::Button, text);
    // A disabled button is dimmed, blocks input and never returns true.
    ImGui::BeginDisabled(!enabled);
    bool visible = false;
    const Rect r = allocate({ts.x + 2 * style.FramePadding.x, size + 2 * style.FramePadding.y}, id, &visible);
    join_focus(id, r);
    bool hovered = false;
    bool held = false;
    bool pressed = false;
    if (visible) {
        pressed = press_behaviour(im_rect(r), id, &hovered, &held);
        const ImGuiCol bg = held && hovered ? ImGuiCol_ButtonActive
                            : hovered       ? ImGuiCol_ButtonHovered
                                            : ImGuiCol_Button;
        ImGui::RenderFrame(im(r.min), im(r.max), ImGui::GetColorU32(bg), true, style.FrameRounding);
        draw_text(body_font(), size, {r.min.x + style.FramePadding.x, r.min.y + style.FramePadding.y},
                  ImGui::GetColorU32(ImGuiCol_Text), display);
    }
    ImGui::EndDisabled();
    WidgetRecord& rec = record(WidgetKind::Button, text, r);
    rec.enabled = enabled;
    rec.focused = enabled && has_focus(id);
    // Only an enabled button reports a press.
    return pressed && enabled;
}

void hover_text(std::string_view text) {
    // Attached to the last item the toolkit knows, the widget drawn just before; the record uses
    // that item's rectangle.
    const ImGuiLastItemData& last = ImGui::GetCurrentContext()->LastItemData;
    const bool showing = ImGui::IsItemHovered();
    if (showing) {
        const std::string display = shown(text);
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(display.data(), display.data() + display.size());
        ImGui::EndTooltip();
    }
    WidgetRecord& rec = record(WidgetKind::HoverText, text, rect_of(last.Rect));
    rec.hovered = showing;
}

bool selectable(std::string_view text, bool selected) {
    const std::string display = shown(text);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = body_size();
    const Vec2 ts = text_size(body_font(), size, display);
    const ImGuiID id = widget_id(WidgetKind::Selectable, text);
    const bool fill = top().fill_selectables;
    float width = ts.x + 2 * style.FramePadding.x;
    // In a combo's list an entry spans the list's whole width.
    if (fill) width = std::max(width, available_width(top()));
    bool visible = false;
    const Rect r = allocate({width, size + 2 * style.FramePadding.y}, id, &visible);
    join_focus(id, r);
    bool hovered = false;
    bool held = false;
    bool pressed = false;
    if (visible) {
        pressed = press_behaviour(im_rect(r), id, &hovered, &held);
        // The background is drawn only when the entry is selected or hovered.
        if (selected || hovered) {
            const ImGuiCol bg = held && hovered ? ImGuiCol_HeaderActive
                                : hovered       ? ImGuiCol_HeaderHovered
                                                : ImGuiCol_Header;
            ImGui::RenderFrame(im(r.min), im(r.max), ImGui::GetColorU32(bg), false, style.FrameRounding);
        }
        draw_text(body_font(), size, {r.min.x + style.FramePadding.x, r.min.y + style.FramePadding.y},
                  ImGui::GetColorU32(ImGuiCol_Text), display);
    }
    // Pressing an entry of an open combo closes its list.
    if (pressed && fill) ImGui::CloseCurrentPopup();
    WidgetRecord& rec = record(WidgetKind::Selectable, text, r);
    rec.selected = selected;
    rec.focused = has_focus(id);
    return pressed;
}

bool radio(std::string_view text, bool selected) {
    const std::string display = shown(text);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = body_size();
    const Vec2 ts = text_size(body_font(), size, display);
    const float square = size + 2 * style.FramePadding.y;
    const ImGuiID id = widget_id(WidgetKind::RadioButton, text);
    bool visible = false;
    const Rect r = allocate({square + style.ItemInnerSpacing.x + ts.x, square}, id, &visible);
    join_focus(id, r);
    bool hovered = false;
    bool held = false;
    bool pressed = false;
    if (visible) {
        pressed = press_behaviour(im_rect(r), id, &hovered, &held);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 centre(r.min.x + square / 2, r.min.y + square / 2);
        // For example, size 15 with a frame padding of 3 gives a square of 21 and a radius of 9.5;
        // the selected dot is inset by floor(21 / 6) = 3.
        const float radius = square / 2 - 1;
        const ImGuiCol bg = held && hovered ? ImGuiCol_FrameBgActive
                            : hovered       ? ImGuiCol_FrameBgHovered
                                            : ImGuiCol_FrameBg;
        draw->AddCircleFilled(centre, radius, ImGui::GetColorU32(bg), 16);
        if (selected) {
            const float pad = std::max(1.0f, std::floor(square / 6));
            draw->AddCircleFilled(centre, radius - pad, ImGui::GetColorU32(ImGuiCol_CheckMark), 16);
        }
        draw_text(body_font(), size, {r.min.x + square + style.ItemInnerSpacing.x, r.min.y + style.FramePadding.y},
                  ImGui::GetColorU32(ImGuiCol_Text), display);
    }
    WidgetRecord& rec = record(WidgetKind::RadioButton, text, r);
    rec.selected = selected;
    rec.focused = has_focus(id);
    return pressed;
}

void hyperlink(std::string_view text, std::string_view url) {
    const std::string display = shown(text);
    const float size = body_size();
    const Vec2 ts = text_size(body_font(), size, display);
    const ImGuiID id = widget_id(WidgetKind::Hyperlink, text);
    bool visible = false;
    const Rect r = allocate(ts, id, &visible);
    join_focus(id, r);
    bool hovered = false;
    bool held = false;
    bool pressed = false;
    if (visible) {
        pressed = press_behaviour(im_rect(r), id, &hovered, &held);
        draw_text(body_font(), size, r.min, im_colour(link_colour), display);
        if (hovered) {
            ImGui::GetWindowDrawList()->AddLine(ImVec2(r.min.x, r.max.y - 1), ImVec2(r.max.x, r.max.y - 1),
                                                im_colour(link_colour));
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
    }
    // Only remembered here; end_frame opens it after the frame is drawn.
    if (pressed) state().clicked_url = std::string(url);
    record(WidgetKind::Hyperlink, text, r).focused = has_focus(id);
}

// ---- spacing --------------------------------------------------------------------------------

void separator() {
    Layout& l = top();
    // Separators run across in columns and grids, and stand upright in rows.
    const bool across = l.flow != Flow::Horizontal && l.flow != Flow::RightToLeft;
    const Vec2 size = across ? Vec2{available_width(l), separator_room}
                             : Vec2{separator_room, std::max(l.last_row_height, body_size())};
    // Id 0: a separator takes room but cannot be hovered or pressed.
    const Rect r = allocate(size, 0);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);
    if (across) {
        const float y = std::floor(r.centre().y);
        draw->AddLine(ImVec2(r.min.x, y), ImVec2(r.max.x, y), colour);
    } else {
        const float x = std::floor(r.centre().x);
        draw->AddLine(ImVec2(x, r.min.y), ImVec2(x, r.max.y), colour);
    }
    record(WidgetKind::Separator, "", r);
}

void space(float points) {
    Layout& l = top();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    switch (l.flow) {
        case Flow::Horizontal: l.cursor_x += points; break;
        case Flow::RightToLeft: l.cursor_x -= points; break;
        // Grids ignore space.
        case Flow::Grid: break;
        case Flow::Vertical:
        case Flow::Centred: {
            // The room counts as used, so a container ending in space keeps it.
            const Rect r{{l.left, l.cursor_y}, {l.left, l.cursor_y + points}};
            extend_used(l, r);
            l.cursor_y += points;
            // The window's content bounds grow too, so the space counts for scrolling.
            window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, l.cursor_y);
            break;
        }
    }
}

// Only raises the minimum; the enclosing container applies it when it ends.
void min_width(float points) { top().min_w = std::max(top().min_w, points); }
void min_height(float points) { top().min_h = std::max(top().min_h, points); }

// ---- cells and painting ---------------------------------------------------------------------

CellResponse cell(Vec2 size, Sense sense) {
    const Layout& l = top();
    // Cells of a cell grid are placed by their index; any other cell follows the layout's flow.
    const bool indexed = l.flow == Flow::Grid && l.indexed;
    CellResponse out;
    bool visible = false;
    ImGuiID id = 0;
    if (indexed) {
        id = grid_cell_id(l.id, l.cell_index);
        const std::uint64_t column = l.cell_index % l.cell_columns;
        // For example, index 7 with 3 columns, cells 50 wide and spacing 4 lies in column 1, at
        // left + 54.
        const float x = std::floor(l.left + static_cast<float>(column) * (l.cell_size.x + l.spacing.x));
        const auto y = static_cast<float>(grid_row_top(l, l.cell_index / l.cell_columns));
        out.rect = {{x, y}, {x + size.x, y + size.y}};
        allocate_at(out.rect, id, &visible);
    } else {
        id = widget_id(WidgetKind::Cell, "");
        out.rect = allocate(size, id, &visible);
    }
    // Visibility uses the clip test, as the cell grid's row range does, not the toolkit's answer
    // from ItemAdd.
    out.visible = visible_in_window(out.rect);
    if (visible) {
        bool hovered = false;
        bool held = false;
        // Both senses run the same button behaviour: Click reports presses, and any other sense
        // reports when the cell becomes or stops being active.
        const bool pressed = ImGui::ButtonBehavior(im_rect(out.rect), id, &hovered, &held);
        if (sense == Sense::Click) {
            out.clicked = pressed;
        } else {
            out.drag_started = ImGui::IsItemActivated();
            out.drag_ended = ImGui::IsItemDeactivated();
        }
        // The held cell is stored while it is active, so the next frame's begin_cell_grid keeps it
        // drawn.
        if (indexed && GImGui->ActiveId == id) remember_held(l.id, l.cell_index);
    }
    out.pointer_over = ImGui::IsMouseHoveringRect(im(out.rect.min), im(out.rect.max)) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    WidgetRecord& rec = record(WidgetKind::Cell, "", out.rect);
    rec.hovered = out.pointer_over;
    rec.visible = out.visible;
    return out;
}

void scroll_to_top(std::string_view grid_id) {
    const auto it = state().grid_windows.find(ImHashStr(grid_id.data(), grid_id.size(), 0));
    // Does nothing for a grid that has never been drawn.
    if (it == state().grid_windows.end()) return;
    // Before the area begins in a frame, which applies the new scroll at once.
    if (ImGuiWindow* area = ImGui::FindWindowByID(it->second)) ImGui::SetScrollY(area, 0.0f);
}

void fill_rounded_rect(const Rect& rect, float radius, Colour colour) {
    ImGui::GetWindowDrawList()->AddRectFilled(im(rect.min), im(rect.max), im_colour(colour), radius);
    record(WidgetKind::FilledRect, "", rect).colour = colour;
}

void outline_rounded_rect(const Rect& rect, float radius, float width, Colour colour) {
    ImGui::GetWindowDrawList()->AddRect(im(rect.min), im(rect.max), im_colour(colour), radius, 0, width);
    record(WidgetKind::Outline, "", rect).colour = colour;
}

void centred_text(Vec2 centre, std::string_view text, float font_size, Colour colour) {
    const FontSet& set = fonts();
    ImFont* font = nullptr;
    float nearest = 0;
    // Picks the built font closest in size to the request. Ties go to the earlier, smaller one
    // because the test is strict; for example, 12 picks the 10 font over the 14 font. The text is
    // then drawn at the requested size.
    for (auto [f, s] : {std::pair{set.cell_small, cell_small_font_size},
                        std::pair{set.cell_large, cell_large_font_size}, std::pair{set.body, body_font_size},
                        std::pair{set.heading, heading_font_size}}) {
        if (f != nullptr && (font == nullptr || std::abs(s - font_size) < std::abs(nearest - font_size))) {
            font = f;
            nearest = s;
        }
    }
    // Without any built font, the current font is used.
    if (font == nullptr) font = ImGui::GetFont();
    // Page numbers and Latin labels, on every visible cell of a frame: no copy.
    std::string mapped;
    std::string_view display = text;
    if (!plain_ascii(text)) {
        mapped = shown(text);
        display = mapped;
    }
    const Vec2 ts = text_size(font, font_size, display);
    // Floored so the centred text starts on whole pixels.
    const Vec2 pos{std::floor(centre.x - ts.x / 2), std::floor(centre.y - ts.y / 2)};
    draw_text(font, font_size, pos, im_colour(colour), display);
    WidgetRecord& rec = record(WidgetKind::PaintedText, text, {pos, {pos.x + ts.x, pos.y + ts.y}});
    rec.colour = colour;
    rec.font_size = font_size;
}

// ---- text shortened to the room left --------------------------------------------------------

float button_width(std::string_view text) {
    // The same width formula as button(), but without a glyph request or any room taken.
    const std::string display = display_text(text);
    return text_size(body_font(), body_size(), display).x + 2 * ImGui::GetStyle().FramePadding.x;
}

namespace {

// Byte offsets at which the code points of UTF-8 text begin, and the end.
std::vector<std::size_t> code_point_bounds(std::string_view text) {
    std::vector<std::size_t> bounds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes match 10xxxxxx and are skipped. For example, "aé" gives 0, 1 and 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    }
    bounds.push_back(text.size());
    return bounds;
}

}  // namespace

void shortened_label(std::string_view text, float keep_free, ShortenAt at) {
    constexpr std::string_view ellipsis = "…";
    // Item spacing is kept free only when some room is kept free after the label.
    const float spacing = keep_free > 0 ? ImGui::GetStyle().ItemSpacing.x : 0.0f;
    // The room left in the layout after the kept part, never negative.
    const float room = std::max(0.0f, available_width(top()) - keep_free - spacing);
    const auto width = [](std::string_view t) { return text_size(body_font(), body_size(), display_text(t)).x; };
    std::string shown(text);
    const bool cut = width(text) > room;
    if (cut) {
        const std::vector<std::size_t> bounds = code_point_bounds(text);
        const std::size_t count = bounds.size() - 1;
        const auto keeping = [&](std::size_t kept) {
            return at == ShortenAt::End ? std::string(text.substr(0, bounds[kept])) + std::string(ellipsis)
                                        : std::string(ellipsis) + std::string(text.substr(bounds[count - kept]));
        };
        // The most characters that fit; at least the ellipsis stays.
        std::size_t fits = 0;
        std::size_t too_many = count;
        // Binary search over the number of code points kept. `fits` always fits, and `too_many`
        // does not, because the whole text is already known not to fit. For example, with 10 code
        // points the first try keeps 5.
        while (too_many - fits > 1) {
            const std::size_t mid = fits + (too_many - fits) / 2;
            if (width(keeping(mid)) <= room) {
                fits = mid;
            } else {
                too_many = mid;
            }
        }
        // With nothing else fitting, only the ellipsis is shown.
        shown = keeping(fits);
    }
    // A name brings characters of its own (a script, an emoji): the atlas takes them between frames.
    const std::string display = ui::shown(shown);
    const Vec2 ts = text_size(body_font(), body_size(), display);
    // The id comes from the shortened text, so it changes as the room changes.
    const ImGuiID id = widget_id(WidgetKind::Label, shown);
    bool visible = false;
    const Rect r = allocate(ts, id, &visible);
    if (visible) draw_text(body_font(), body_size(), r.min, ImGui::GetColorU32(ImGuiCol_Text), display);
    record(WidgetKind::Label, shown, r);
    // The full text appears as a tooltip only when something was cut.
    if (!cut) return;
    // The whole text may be wider than the window itself: it wraps to stay inside.
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        const std::string whole = ui::shown(text);
        const ImGuiStyle& style = ImGui::GetStyle();
        // The tooltip wraps at the display width less window padding and safe-area padding on both
        // sides, or at the text's own width when that is smaller.
        const float widest = ImGui::GetIO().DisplaySize.x - 2 * (style.WindowPadding.x + style.DisplaySafeAreaPadding.x);
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(std::max(1.0f, std::min(widest, text_size(body_font(), body_size(), whole).x + 1)));
        ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    // Recorded even when not hovered, so the records show that a tooltip exists for the cut label.
    record(WidgetKind::HoverText, text, r).hovered = hovered;
}

}  // namespace trovik::ui
