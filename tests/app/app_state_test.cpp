/*
 * Tests the application state on the headless driver: its starting values, the About, Settings and
 * Guide windows drawn after the central panel, their size, placement and close behaviour, and how
 * theme changes reach the toolkit style. The local App fixture builds a state over fake dialogs
 * and links, attaches it to a UiDriver and settles two frames before each check. toolkit_window
 * reaches the toolkit's own window record so that its flags can be read directly. The
 * create_app_state tests run in a fresh working directory, so the settings file they read or must
 * not write lies in that directory.
 */
#include "app/app_state.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include "app/app_harness.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_driver.hpp"
#include "ui/emoji.hpp"
#include "ui/fonts.hpp"

namespace trovik::app {
namespace {

using test::UiDriver;
using test::Where;
using ui::WidgetKind;

// Builds a settings value that differs from the default only in language and theme.
Config english(Theme theme = Theme::Light) {
    Config config;
    config.language = Language::English;
    config.theme = theme;
    return config;
}

// Like the shared harness but without a confirm dialog; the fakes are declared before the state,
// so they exist when the state stores their addresses.
struct App {
    test::FakeFileDialogs dialogs;
    test::FakeLinkOpener links;
    UiDriver ui;
    AppState state;
    explicit App(Config config = english()) : state(std::move(config), &dialogs, &links) {
        apply_theme(ui.context(), state.config.theme);
        ui.attach(state);
        // Two frames, so that centred and scrolling containers have settled before any test looks.
        ui.frame(2);
    }
};

// The lookup works on the current toolkit context, so that context is set first; the title goes
// through display_text because that is the form the window is registered under.
ImGuiWindow* toolkit_window(UiDriver& ui, std::string_view title) {
    ImGui::SetCurrentContext(ui.context());
    return ImGui::FindWindowByName(ui::display_text(title).c_str());
}

TEST(AppState, StartsEmptyInMergeModeWithTheLoadedSettings) {
    test::FakeFileDialogs dialogs;
    test::FakeLinkOpener links;
    Config config = english(Theme::Dark);
    config.default_output_dir = "/out";
    const AppState state(config, &dialogs, &links);
    EXPECT_EQ(state.mode, Mode::Merge);
    EXPECT_EQ(state.config, config);
    EXPECT_EQ(state.applied_theme, Theme::Dark);
    EXPECT_FALSE(state.show_about || state.show_settings || state.show_guide);
    EXPECT_TRUE(state.merge_files.empty() && state.create_files.empty());
    EXPECT_FALSE(state.split_file || state.convert_file || state.organize_file);
    EXPECT_EQ(state.split_page_count, 0u);
    EXPECT_TRUE(state.split_ranges.empty() && state.page_order.empty());
    EXPECT_FALSE(state.dragged_index);
    EXPECT_EQ(state.target_format, TargetFormat::Text);
    for (const StatusLine* s : {&state.merge_status, &state.split_status, &state.convert_status,
                                &state.organize_status, &state.create_status}) {
        EXPECT_TRUE(s->empty());
    }
    EXPECT_EQ(state.dialogs, &dialogs);
    EXPECT_EQ(state.links, &links);

    // With no services passed, the state still ends up with non-null dialogs and links of its own.
    const AppState native(config);
    EXPECT_NE(native.dialogs, nullptr);
    EXPECT_NE(native.links, nullptr);
}

TEST(AppState, WindowsAreDrawnWhileTheirFlagIsSetAfterTheCentralPanelInTheirOrder) {
    App app;
    // No window is listed as open, yet the central panel is recorded as a window with empty text.
    EXPECT_TRUE(app.ui.windows().empty());
    ASSERT_NE(app.ui.find("", WidgetKind::Window), nullptr);

    app.state.show_guide = true;
    app.state.show_settings = true;
    app.state.show_about = true;
    app.ui.frame();
    // The order is About, Settings, Guide, even though the flags were set in the reverse order.
    EXPECT_EQ(app.ui.windows(), (std::vector<std::string>{"About Trovik", "Settings", "Guide"}));
    const auto all = app.ui.of_kind(WidgetKind::Window);
    // Three windows plus the central panel.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].text, "");  // the central panel comes first

    app.state.show_settings = false;
    app.ui.frame();
    EXPECT_EQ(app.ui.windows(), (std::vector<std::string>{"About Trovik", "Guide"}));
}

TEST(AppState, WindowsHaveTheirSizesPlacementAndSwitches) {
    App app;
    app.state.show_about = app.state.show_settings = app.state.show_guide = true;
    app.ui.frame(2);
    struct Expected {
        const char* title;
        ui::Vec2 size;
        bool anchored;
    };
    // The About window is as high as what it holds, within the default height.
    const ui::WidgetRecord* ok = app.ui.find("OK", WidgetKind::Button);
    ASSERT_NE(ok, nullptr);
    // The expected height runs from the window's top to the OK button's bottom plus the bottom
    // padding: for example, OK ending at y 310 under a top at 200 with padding 8 gives 118.
    const float about_height = ok->rect.max.y + ImGui::GetStyle().WindowPadding.y -
                               app.ui.find("About Trovik", WidgetKind::Window)->rect.min.y;
    EXPECT_LT(about_height, 420);
    for (const Expected& e : {Expected{"About Trovik", {340, about_height}, true}, Expected{"Settings", {400, 420}, true},
                              Expected{"Guide", {600, 400}, false}}) {
        const ui::WidgetRecord* w = app.ui.find(e.title, WidgetKind::Window);
        ASSERT_NE(w, nullptr) << e.title;
        EXPECT_EQ(w->rect.width(), e.size.x) << e.title;
        EXPECT_NEAR(w->rect.height(), e.size.y, 1.0f) << e.title;
        if (e.anchored) {
            // Anchored windows are centred on the display the driver uses.
            EXPECT_NEAR(w->rect.centre().x, 450.0f, 1.0f) << e.title;
            EXPECT_NEAR(w->rect.centre().y, 350.0f, 1.0f) << e.title;
        }
        const ImGuiWindow* window = toolkit_window(app.ui, e.title);
        ASSERT_NE(window, nullptr) << e.title;
        const bool anchored = e.anchored;
        // Anchored windows carry all three flags; the Guide, which can move, carries none of them.
        EXPECT_EQ((window->Flags & ImGuiWindowFlags_NoMove) != 0, anchored) << e.title;
        EXPECT_EQ((window->Flags & ImGuiWindowFlags_NoResize) != 0, anchored) << e.title;
        EXPECT_EQ((window->Flags & ImGuiWindowFlags_NoCollapse) != 0, anchored) << e.title;
    }
}

// Drags a window by its title bar, left of the close button.
ui::Rect drag_title(UiDriver& ui, std::string_view title, ui::Vec2 by) {
    // The grip is 30 to the right of the corner and 8 below it, inside the title bar. The drag
    // passes through the halfway point to the end: by {-100, -80} from (130, 108), it goes through
    // (80, 68) to (30, 28).
    const ui::Rect before = ui.find(title, WidgetKind::Window)->rect;
    const ui::Vec2 grip{before.min.x + 30, before.min.y + 8};
    ui.drag(grip, {{grip.x + by.x / 2, grip.y + by.y / 2}, {grip.x + by.x, grip.y + by.y}});
    // One more frame so that the recorded rectangle shows where the window now is.
    ui.frame();
    return ui.find(title, WidgetKind::Window)->rect;
}

TEST(AppState, AboutStaysAnchoredWhileTheGuideMoves) {
    App app;
    app.state.show_about = true;
    app.ui.frame(2);  // its height fits its content from the second frame
    const ui::Rect about = app.ui.find("About Trovik", WidgetKind::Window)->rect;
    // The About window cannot move, so dragging leaves its rectangle exactly as it was.
    EXPECT_EQ(drag_title(app.ui, "About Trovik", {-100, -80}), about);

    app.state.show_about = false;
    app.state.show_guide = true;
    app.ui.frame(2);
    const ui::Rect guide = app.ui.find("Guide", WidgetKind::Window)->rect;
    const ui::Rect moved = drag_title(app.ui, "Guide", {-60, -40});
    // A tolerance of one pixel absorbs rounding in the toolkit's positioning.
    EXPECT_NEAR(moved.min.x, guide.min.x - 60, 1.0f);
    EXPECT_NEAR(moved.min.y, guide.min.y - 40, 1.0f);
}

TEST(AppState, TitleBarCloseButtonClearsTheShowFlag) {
    struct Case {
        const char* title;
        // A pointer to member lets one loop set and check each window's own flag.
        bool AppState::*flag;
    };
    for (const Case& c : {Case{"About Trovik", &AppState::show_about}, Case{"Settings", &AppState::show_settings},
                          Case{"Guide", &AppState::show_guide}}) {
        App app;
        app.state.*c.flag = true;
        app.ui.frame(2);
        // The flag is cleared within the click's frame, and the window is gone from the frame
        // after.
        ASSERT_TRUE(app.ui.close_window(c.title)) << c.title;
        EXPECT_FALSE(app.state.*c.flag) << c.title;
        app.ui.frame();
        EXPECT_EQ(app.ui.find(c.title, WidgetKind::Window), nullptr) << c.title;
    }
}

TEST(AppState, CloseFlagOfABodyClosesItsWindowAfterTheFrame) {
    bool show = true;
    int frames_drawn = 0;
    UiDriver ui;
    // An empty panel, so the only window under test is the one drawn after the panel.
    test::DrawingApp app([] {});
    app.after_panel = [&] {
        // The options describe an anchored, fixed-size box like the About window, but without
        // fitting its height.
        window_with_close_flag("Body", show,
                               {.anchor_centre = true, .collapsible = false, .resizable = false,
                                .default_size = {340, 420}, .fit_height = false},
                               [&](bool& close) {
                                   EXPECT_FALSE(close);  // false on entry, every frame
                                   ++frames_drawn;
                                   if (ui::button("OK")) close = true;
                                   EXPECT_TRUE(show);  // the body runs while the window holds it
                               });
    };
    ui.attach(app);
    ui.frame(2);
    ASSERT_TRUE(ui.click("OK"));
    EXPECT_FALSE(show);
    // Still drawn in the frame of the click, gone from the next.
    EXPECT_NE(ui.find("Body", WidgetKind::Window), nullptr);
    // The count is kept so the test can show the body does not run again once the window has
    // closed.
    const int drawn = frames_drawn;
    ui.frame();
    EXPECT_EQ(ui.find("Body", WidgetKind::Window), nullptr);
    EXPECT_EQ(frames_drawn, drawn);
}

// The toolkit remembers a window under its title, so another language is another window.
TEST(AppState, WindowMemoryFollowsTheTitleText) {
    App app;
    app.state.show_guide = true;
    app.ui.frame(2);
    const ui::Rect first = app.ui.find("Guide", WidgetKind::Window)->rect;
    const ui::Rect moved = drag_title(app.ui, "Guide", {-50, -30});
    ASSERT_NE(moved, first);

    // The German title is a different window to the toolkit, so it opens at the unmoved place.
    app.state.config.language = Language::German;
    app.ui.frame(2);
    EXPECT_EQ(app.ui.find("Anleitung", WidgetKind::Window)->rect, first);

    app.state.config.language = Language::English;
    app.ui.frame(2);
    // Switching back finds the English window where the drag left it.
    EXPECT_EQ(app.ui.find("Guide", WidgetKind::Window)->rect, moved);
}

TEST(AppState, ThemeChangeIsAppliedOnceAtTheStartOfTheNextFrame) {
    App app(english(Theme::Light));
    EXPECT_FALSE(ui::style_is_dark(app.ui.context()));
    app.state.config.theme = Theme::Dark;
    // Changing the settings alone restyles nothing before the next frame begins.
    EXPECT_FALSE(ui::style_is_dark(app.ui.context()));
    app.ui.frame();
    EXPECT_EQ(app.state.applied_theme, Theme::Dark);
    EXPECT_TRUE(ui::style_is_dark(app.ui.context()));

    // Not applied again while the theme stays.
    ImGui::SetCurrentContext(app.ui.context());
    // The style is overwritten behind the state's back; because applied_theme already matches the
    // settings, the next frames leave it light.
    ImGui::StyleColorsLight();
    app.ui.frame(2);
    EXPECT_FALSE(ui::style_is_dark(app.ui.context()));
}

using CreateAppState = test::InTempWorkingDir;

TEST_F(CreateAppState, WithoutASettingsFileStartsInGermanAndWritesNothing) {
    UiDriver ui;
    // With no settings file, creation yields the default settings with the System theme, loads the
    // fonts and makes the body font the default.
    auto app = create_app_state(ui.creation_context());
    auto* state = dynamic_cast<AppState*>(app.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->config, Config{});
    EXPECT_EQ(state->applied_theme, Theme::System);
    EXPECT_EQ(state->mode, Mode::Merge);
    EXPECT_NE(ui::fonts().body, nullptr);
    ImGui::SetCurrentContext(ui.context());
    EXPECT_EQ(ImGui::GetIO().FontDefault, ui::fonts().body);

    state->show_guide = true;
    ui.attach(*app);
    ui.frame(2);
    EXPECT_NE(ui.find("Anleitung", WidgetKind::Window), nullptr);
    // The German Guide title shows the default language. The directory stays empty, so creation
    // wrote no settings file.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(CreateAppState, TakesTheSettingsFileAndAppliesItsTheme) {
    // The settings file is read relative to the working directory, which here is the temporary
    // directory.
    test::write_bytes(dir_ / "trovikconfig.json", R"({"language": "English", "theme": "Dark"})");
    UiDriver ui;
    ImGui::SetCurrentContext(ui.context());
    // The style is forced light first, so a dark style afterwards shows that creation applied the
    // file's theme.
    ImGui::StyleColorsLight();
    auto app = create_app_state(ui.creation_context());
    auto* state = dynamic_cast<AppState*>(app.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->config.language, Language::English);
    EXPECT_EQ(state->applied_theme, Theme::Dark);
    EXPECT_TRUE(ui::style_is_dark(ui.context()));
}

}  // namespace
}  // namespace trovik::app
