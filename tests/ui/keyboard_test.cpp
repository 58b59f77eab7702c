// Keyboard use of the facade: Tab walks the focus through the widgets, Space and Return press
// the focused one, and the press is reported as a click, as the panels read it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

#include "app/app_harness.hpp"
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

}  // namespace
}  // namespace trovik::ui
