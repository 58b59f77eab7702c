// Keyboard use of the facade: Tab walks the focus through the widgets, Space and Return press
// the focused one, and the press is reported as a click, as the panels read it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app_harness.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/fake_services.hpp"
#include "support/ui_driver.hpp"
#include "ui/ui.hpp"

namespace trovik::ui {
namespace {

struct Counting {
    test::UiDriver ui;
    std::unique_ptr<test::DrawingApp> app;
    std::map<std::string, int> clicks;
    bool enabled_last = false;
    Counting() {
        app = std::make_unique<test::DrawingApp>([this] {
            for (const char* name : {"First", "Second", "Third"}) {
                if (button(name)) ++clicks[name];
            }
            if (button("Disabled", enabled_last)) ++clicks["Disabled"];
            if (selectable("Pick", false)) ++clicks["Pick"];
        });
        ui.attach(*app);
        ui.frame(2);
    }
};

TEST(Keyboard, TabMovesTheFocusAndSpaceOrReturnClicksTheFocusedButton) {
    Counting c;
    c.ui.press_key(ImGuiKey_Tab);  // onto the first widget
    c.ui.press_key(ImGuiKey_Tab);
    c.ui.press_key(ImGuiKey_Space);
    EXPECT_EQ(c.clicks, (std::map<std::string, int>{{"Second", 1}}));
    c.ui.press_key(ImGuiKey_Enter);
    EXPECT_EQ(c.clicks, (std::map<std::string, int>{{"Second", 2}}));

    // Back with Shift+Tab; a disabled button is passed over; from the last widget round to the first.
    c.ui.press_key(ImGuiKey_Tab, true);
    c.ui.press_key(ImGuiKey_Enter);
    EXPECT_EQ(c.clicks["First"], 1);
    c.ui.press_key(ImGuiKey_Tab);
    c.ui.press_key(ImGuiKey_Tab);
    c.ui.press_key(ImGuiKey_Tab);  // over "Disabled" onto "Pick"
    c.ui.press_key(ImGuiKey_Space);
    EXPECT_EQ(c.clicks["Pick"], 1);
    EXPECT_FALSE(c.clicks.contains("Disabled"));
    c.ui.press_key(ImGuiKey_Tab);
    c.ui.press_key(ImGuiKey_Space);
    EXPECT_EQ(c.clicks["First"], 2);
    // Keys with no focus moved press nothing more.
    EXPECT_EQ(c.clicks, (std::map<std::string, int>{{"First", 2}, {"Second", 2}, {"Pick", 1}}));
}

TEST(Keyboard, AMouseClickStillCountsOnceAfterKeyboardUse) {
    Counting c;
    c.ui.press_key(ImGuiKey_Tab);
    c.ui.press_key(ImGuiKey_Enter);
    ASSERT_TRUE(c.ui.click("Third"));
    EXPECT_EQ(c.clicks, (std::map<std::string, int>{{"First", 1}, {"Third", 1}}));
}

// The header's first button, the rightmost "ℹ", is reached with one Tab and opened with Return;
// the mode tabs are reached further on and switch the mode with Space.
TEST(Keyboard, TheApplicationsButtonsAndTabsAnswerTheKeyboard) {
    test::AppHarness h;
    h.ui.press_key(ImGuiKey_Tab);
    h.ui.press_key(ImGuiKey_Enter);
    EXPECT_TRUE(h.state.show_about);
    EXPECT_EQ(h.ui.windows(), (std::vector<std::string>{"About Trovik"}));

    test::AppHarness tabs;
    for (int i = 0; i < 5; ++i) tabs.ui.press_key(ImGuiKey_Tab);  // ℹ, 📖, ⚙, Merge, Split
    tabs.ui.press_key(ImGuiKey_Space);
    EXPECT_EQ(tabs.state.mode, app::Mode::Split);
    EXPECT_FALSE(tabs.state.show_about || tabs.state.show_guide || tabs.state.show_settings);
}

// A widget Tab can land on, by kind, text and which of its equals it is in its window.
struct Stop {
    WidgetKind kind;
    std::string text;
    int nth;
    friend bool operator==(const Stop&, const Stop&) = default;
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) {
    return out << kind_name(stop.kind) << " \"" << stop.text << "\" #" << stop.nth;
}

bool takes_focus(const WidgetRecord& w) {
    switch (w.kind) {
        case WidgetKind::Button:
        case WidgetKind::Selectable:
        case WidgetKind::RadioButton:
        case WidgetKind::Combo:
        case WidgetKind::Hyperlink:
        case WidgetKind::Collapsing: return w.enabled;
        default: return false;
    }
}

// The enabled widgets of a window ("" is the main window) in drawing order, and which of them
// has the focus.
struct Stops {
    std::vector<Stop> all;
    std::optional<Stop> focused;
    bool focused_visible = false;
};

Stops stops_of(const test::UiDriver& ui, const std::string& window) {
    Stops out;
    std::map<std::pair<WidgetKind, std::string>, int> seen;
    for (const WidgetRecord& w : ui.widgets()) {
        if (w.window != window || !takes_focus(w)) continue;
        const Stop stop{w.kind, w.text, seen[{w.kind, w.text}]++};
        out.all.push_back(stop);
        if (w.focused) {
            out.focused = stop;
            out.focused_visible = w.visible;
        }
    }
    return out;
}

// Tabs (or Shift+Tabs) once round the window and one step further, and checks that the focus
// went over every enabled widget in drawing order (backwards with Shift), each one shown when
// it had the focus, and then started over. The round starts where the first Tab lands (the
// widget clicked last, or the window's first).
void expect_tab_round(test::UiDriver& ui, const std::string& window, bool backwards, const std::string& what) {
    std::vector<Stop> order = stops_of(ui, window).all;
    ASSERT_FALSE(order.empty()) << what;
    if (backwards) std::reverse(order.begin(), order.end());
    std::vector<Stop> visited;
    for (std::size_t i = 0; i <= order.size(); ++i) {
        ui.press_key(ImGuiKey_Tab, backwards);
        const Stops now = stops_of(ui, window);
        ASSERT_TRUE(now.focused) << what << ": nothing has the focus after " << i + 1 << " steps";
        EXPECT_TRUE(now.focused_visible) << what << ": " << *now.focused << " has the focus out of view";
        visited.push_back(*now.focused);
    }
    const auto first = std::find(order.begin(), order.end(), visited.front());
    ASSERT_NE(first, order.end()) << what << ": " << visited.front();
    std::rotate(order.begin(), first, order.end());
    order.push_back(order.front());
    EXPECT_EQ(visited, order) << what;
}

struct LongLists {
    test::TempDir dir;
    std::vector<std::filesystem::path> files;
    LongLists() {
        for (int i = 1; i <= 14; ++i) {
            files.push_back(dir / fmt::format("part {:02}.pdf", i));
            test::make_numbered_pdf(files.back(), 1);
        }
        test::make_numbered_pdf(dir / "thirty.pdf", 30);
    }
};

// Every mode, with enough content that the arm and its lists reach below the 900 x 700 window:
// the focus goes over every enabled widget of the arm, the hidden ones scrolled into view, and
// back the same way.
TEST(Keyboard, TabReachesEveryEnabledWidgetOfEveryModeInDrawingOrder) {
    LongLists in;
    for (app::Mode mode : {app::Mode::Merge, app::Mode::Split, app::Mode::Organize, app::Mode::Convert,
                           app::Mode::Create}) {
        for (bool backwards : {false, true}) {
            test::AppHarness h(mode, app::Language::English);
            h.state.merge_files = in.files;
            h.state.create_files = in.files;
            h.state.convert_file = in.dir / "thirty.pdf";
            if (mode == app::Mode::Split || mode == app::Mode::Organize) h.open(in.dir / "thirty.pdf");
            h.state.split_ranges = {{1, 3}, {4, 9}, {10, 30}};
            h.ui.frame(2);
            const std::string what = fmt::format("mode {}{}", static_cast<int>(mode), backwards ? ", backwards" : "");
            expect_tab_round(h.ui, "", backwards, what);
        }
    }
}

// The floating windows keep the focus to themselves; in a small Guide window with every
// section open the last headers lie below its edge until they take the focus.
TEST(Keyboard, TabGoesRoundTheWidgetsOfEachFloatingWindow) {
    for (bool backwards : {false, true}) {
        test::AppHarness about;
        ASSERT_TRUE(about.ui.click("ℹ", WidgetKind::Button));
        expect_tab_round(about.ui, "About Trovik", backwards, "About");

        test::AppHarness settings;
        ASSERT_TRUE(settings.ui.click("⚙", WidgetKind::Button));
        expect_tab_round(settings.ui, std::string(settings.texts().settings_title), backwards, "Settings");

        test::AppHarness guide;
        const app::UiTexts& t = guide.texts();
        ASSERT_TRUE(guide.ui.click("📖", WidgetKind::Button));
        // From the last, so that each header is still in view when it is clicked.
        for (std::string_view title : {t.guide_organize_title, t.guide_create_title, t.guide_convert_title,
                                       t.guide_split_title, t.guide_merge_title}) {
            ASSERT_TRUE(guide.ui.click(title, WidgetKind::Collapsing));
        }
        ASSERT_FALSE(guide.get(t.guide_organize_title, WidgetKind::Collapsing).visible)
            << "the Guide fits; the test shows nothing";
        expect_tab_round(guide.ui, std::string(t.guide_title), backwards, "Guide");
    }
}

// What a keyboard user does in Split: Tab from the first widget of the window onto the split
// button, which lies below the window's edge, and press it with Space.
TEST(Keyboard, TabFromTheFirstWidgetReachesTheSplitButtonAndSpaceSplits) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "thirty.pdf", 30);
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    test::AppHarness h(app::Mode::Split, app::Language::English);
    h.open(dir / "thirty.pdf");
    h.state.split_ranges = {{1, 10}, {11, 20}, {21, 30}};
    h.ui.frame(2);
    const std::string split = std::string(h.texts().split_button);
    ASSERT_FALSE(h.get(split, WidgetKind::Button).visible) << "the arm fits; the test shows nothing";

    int tabs = 0;
    for (; tabs < 40 && !h.get(split, WidgetKind::Button).focused; ++tabs) h.ui.press_key(ImGuiKey_Tab);
    ASSERT_TRUE(h.get(split, WidgetKind::Button).focused) << "after " << tabs << " tabs";
    EXPECT_TRUE(h.get(split, WidgetKind::Button).visible);
    EXPECT_LE(h.get(split, WidgetKind::Button).rect.max.y, 700);

    h.dialogs.answer_pick_folder(out);
    h.ui.press_key(ImGuiKey_Space);
    EXPECT_EQ(h.state.split_status, "✅ 3 Dateien erstellt");
    for (const char* name : {"thirty_1.pdf", "thirty_2.pdf", "thirty_3.pdf"}) {
        EXPECT_EQ(test::poppler_page_count(out / name), 10) << name;
    }
}

}  // namespace
}  // namespace trovik::ui
