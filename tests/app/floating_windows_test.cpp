// The About, Settings and Guide windows, opened from the header as a person would.
#include "app/floating_windows.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include "app/app_harness.hpp"
#include "app/central_panel.hpp"
#include "app/file_lists.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using test::Where;
using ui::WidgetKind;

// Opens a window through its header button and lets it settle.
void open(AppHarness& app, const char* button) {
    // A failed ASSERT here returns from this helper only. The calling test goes on and fails on
    // its next check.
    ASSERT_TRUE(app.ui.click(button, WidgetKind::Button));
    app.ui.frame(2);
}

// The About window's labels in order. The test below expects exactly these in every language.
const std::vector<std::string> about_lines = {
    "Trovik",
    "Version: 0.3.2",
    "Trovik contributors",
    "Freiwillige Spenden / Donations:",
    "Haftungsausschluss / Disclaimer:",
    "As-is software. Use at your own risk.",
    "Features:",
    "• PDF Merge",
    "• PDF Split",
    "• PDF to Text",
};

// Walks every Language by casting the indices 0 to language_count - 1.
TEST(AboutWindow, SameContentInEveryLanguageWithOnlyTheTitleTranslated) {
    for (std::size_t l = 0; l < language_count; ++l) {
        const auto language = static_cast<Language>(l);
        AppHarness app(test::config_in(language));
        open(app, "ℹ");
        const std::string title(ui_texts(language).about_title);
        // Only the About window is open, titled in the current language.
        EXPECT_EQ(app.ui.windows(), std::vector<std::string>{title});
        EXPECT_EQ(app.ui.labels(title), about_lines) << title;
        const auto* link = app.ui.find("Liberapay", Where(WidgetKind::Hyperlink).in(title));
        ASSERT_NE(link, nullptr);
        EXPECT_NE(app.ui.find("OK", Where(WidgetKind::Button).in(title)), nullptr);
        // Name and version centred, every other line at the left edge.
        const ui::Rect window = app.get(title, WidgetKind::Window).rect;
        // The window is at least 300 wide. Name and version must sit within 2 of its centre.
        EXPECT_GE(window.width(), 300.0f);
        const auto& name = app.get("Trovik", Where(WidgetKind::Heading).in(title));
        const auto& version = app.get("Version: 0.3.2", Where(WidgetKind::Label).in(title));
        EXPECT_NEAR(name.rect.centre().x, window.centre().x, 2.0f);
        EXPECT_NEAR(version.rect.centre().x, window.centre().x, 2.0f);
        const float left = app.get("Features:", Where(WidgetKind::Label).in(title)).rect.min.x;
        // "Features:" starts within 12 of the window's left edge. The link and the contributors
        // line must start at exactly that x.
        EXPECT_LT(left, window.min.x + 12);
        EXPECT_EQ(link->rect.min.x, left);
        EXPECT_EQ(app.get("Trovik contributors", Where(WidgetKind::Label).in(title)).rect.min.x, left);
    }
}

TEST(AboutWindow, LinkOpensTheBrowserAndOkCloses) {
    AppHarness app;
    open(app, "ℹ");
    ASSERT_TRUE(app.ui.click("Liberapay", Where(WidgetKind::Hyperlink).in("About Trovik")));
    // The click hands the donation URL to app.links and leaves the window open for at least one
    // more frame.
    EXPECT_EQ(app.links.opened, std::vector<std::string>{std::string(donation_url)});
    EXPECT_EQ(donation_url, "https://liberapay.com/");
    EXPECT_TRUE(app.state.show_about);
    app.ui.frame();
    EXPECT_EQ(app.ui.windows(), std::vector<std::string>{"About Trovik"});

    // OK clears show_about at once. The window is gone from the following frame, and no second
    // link was opened.
    ASSERT_TRUE(app.ui.click("OK", Where(WidgetKind::Button).in("About Trovik")));
    EXPECT_FALSE(app.state.show_about);
    app.ui.frame();
    EXPECT_TRUE(app.ui.windows().empty());
    EXPECT_EQ(app.links.opened.size(), 1u);
    // "ℹ" opens it again.
    open(app, "ℹ");
    EXPECT_EQ(app.ui.windows(), std::vector<std::string>{"About Trovik"});
}

// With Config{}: language German, theme System and no output folder.
TEST(SettingsWindow, DefaultsShowGermanSystemAndNoFolder) {
    AppHarness app(Config{});
    open(app, "⚙");
    const UiTexts& de = ui_texts(Language::German);
    const std::string title(de.settings_title);
    // Two combos in the window: language first, then theme.
    const auto combos = app.ui.of_kind(WidgetKind::Combo, title);
    ASSERT_EQ(combos.size(), 2u);
    EXPECT_EQ(combos[0].text, "Deutsch");
    EXPECT_EQ(combos[1].text, de.theme_system);
    // Exactly these five labels in this order, the last being the "not set" text for the folder.
    EXPECT_EQ(app.ui.labels(title),
              (std::vector<std::string>{std::string(de.settings_title), std::string(de.language_label),
                                        std::string(de.theme_label), std::string(de.default_output_dir_label),
                                        std::string(de.not_set)}));
    // Two rows of the grid: caption left, drop-down right, on one line each.
    const auto& language = app.get(de.language_label, Where(WidgetKind::Label).in(title));
    EXPECT_LT(language.rect.max.x, combos[0].rect.min.x);
    EXPECT_NEAR(language.rect.centre().y, combos[0].rect.centre().y, 1.0f);
    EXPECT_GT(combos[1].rect.min.y, combos[0].rect.max.y);
    EXPECT_NE(app.ui.find("📂", Where(WidgetKind::Button).in(title)), nullptr);
    EXPECT_NE(app.ui.find(de.save_close_button, Where(WidgetKind::Button).in(title)), nullptr);
}

// Picks `entry` from the drop-down showing `shown` in the Settings window.
void choose(AppHarness& app, const std::string& title, const std::string& shown, const std::string& entry) {
    ASSERT_TRUE(app.ui.click(shown, Where(WidgetKind::Combo).in(title)));
    app.ui.frame();
    ASSERT_TRUE(app.ui.click(entry, WidgetKind::Selectable));
}

TEST(SettingsWindow, EveryLanguageFromTheListShowsEverywhereFromTheNextFrame) {
    AppHarness app(Config{});
    open(app, "⚙");
    // The order the language list must show, whatever the current language.
    const std::vector<std::string> order = {"العربية", "Deutsch", "English", "Español",
                                            "Français", "Italiano", "Polski", "Русский"};
    // Config{} starts in German, so the first combo shows "Deutsch".
    Language current = Language::German;
    for (const std::string& name : order) {
        // Recomputed each round, because the window title follows the language just chosen.
        const std::string title(ui_texts(current).settings_title);
        ASSERT_TRUE(app.ui.click(std::string(native_language_names[static_cast<std::size_t>(current)]),
                                 Where(WidgetKind::Combo).in(title)));
        app.ui.frame();
        // The list keeps its order in every language.
        std::vector<std::string> entries;
        // Only selectables inside a window count. The main window's tabs are also selectables but
        // have an empty window name.
        for (const auto& w : app.ui.of_kind(WidgetKind::Selectable)) {
            if (w.window != "") {
                entries.push_back(w.text);
                // The open list shows every entry without scrolling.
                EXPECT_TRUE(w.visible) << w.text << " in " << title;
            }
        }
        EXPECT_EQ(entries, order) << title;
        ASSERT_TRUE(app.ui.click(name, WidgetKind::Selectable));
        ASSERT_TRUE(app.state.show_settings);
        // The chosen language is read back from the config and must map to the clicked name.
        current = app.state.config.language;
        ASSERT_EQ(native_language_names[static_cast<std::size_t>(current)], name);
        // The frame of the click still drew the old texts; the next one draws the new.
        app.ui.frame(2);
        const UiTexts& t = ui_texts(current);
        EXPECT_EQ(app.ui.windows(), std::vector<std::string>{std::string(t.settings_title)}) << name;
        EXPECT_EQ(app.get(t.settings_title, Where(WidgetKind::Heading).in(std::string(t.settings_title))).text,
                  t.settings_title);
        EXPECT_NE(app.ui.find(name, WidgetKind::Combo), nullptr) << name;
        EXPECT_NE(app.ui.find(t.theme_system, WidgetKind::Combo), nullptr) << name;
        EXPECT_NE(app.ui.find(t.save_close_button, WidgetKind::Button), nullptr) << name;
        EXPECT_NE(app.ui.find(t.not_set, WidgetKind::Label), nullptr) << name;
        // And the main window behind it.
        EXPECT_NE(app.ui.find(t.app_title, Where(WidgetKind::Heading).in("")), nullptr) << name;
        for (std::string_view tab : {t.tab_merge, t.tab_split, t.tab_organize, t.tab_convert, t.tab_create}) {
            EXPECT_NE(app.ui.find(tab, Where(WidgetKind::Selectable).in("")), nullptr) << name << " " << tab;
        }
        EXPECT_NE(app.ui.find(t.merge_heading, WidgetKind::Heading), nullptr) << name;
        EXPECT_NE(app.ui.find(t.merge_description, WidgetKind::Label), nullptr) << name;
        EXPECT_NE(app.ui.find(t.drop_hint, WidgetKind::Label), nullptr) << name;
        EXPECT_NE(app.ui.find(t.open_files_button, WidgetKind::Button), nullptr) << name;
        EXPECT_NE(app.ui.find(t.merge_button, WidgetKind::Button), nullptr) << name;
        EXPECT_NE(app.ui.find(merge_list_caption, WidgetKind::Label), nullptr) << name;
        struct Arm {
            Mode mode;
            std::string_view heading;
            std::string_view text;  // a label or button of the arm
        };
        // Each remaining mode is drawn for one frame, checking its heading and one of its texts.
        // For Split the heading itself serves as that text.
        for (const Arm& arm : {Arm{Mode::Split, t.split_heading, t.split_heading},
                               Arm{Mode::Organize, t.organize_heading, t.organize_description},
                               Arm{Mode::Convert, t.convert_heading, t.convert_description},
                               Arm{Mode::Create, t.create_heading, t.add_files_button}}) {
            app.state.mode = arm.mode;
            app.ui.frame();
            EXPECT_NE(app.ui.find(arm.heading, WidgetKind::Heading), nullptr) << name;
            EXPECT_FALSE(app.ui.find_all(arm.text).empty()) << name;
        }
        // Back to Merge with two frames, so the next round's Merge checks see Merge drawn.
        app.state.mode = Mode::Merge;
        app.ui.frame(2);
    }
}

// The default harness starts light. Choosing Dark sets config.theme at the click, and the style
// and applied_theme follow on the next frame.
TEST(SettingsWindow, ThemeChoiceTakesEffectFromTheNextFrameBeforeAnySave) {
    AppHarness app;
    open(app, "⚙");
    EXPECT_FALSE(ui::style_is_dark(app.ui.context()));
    choose(app, "Settings", "Light", "Dark");
    EXPECT_EQ(app.state.config.theme, Theme::Dark);
    app.ui.frame();
    EXPECT_TRUE(ui::style_is_dark(app.ui.context()));
    EXPECT_EQ(app.state.applied_theme, Theme::Dark);
    app.ui.frame();
    EXPECT_NE(app.ui.find("Dark", WidgetKind::Combo), nullptr);
    // Choosing the current entry changes nothing.
    choose(app, "Settings", "Dark", "Dark");
    EXPECT_EQ(app.state.config.theme, Theme::Dark);
}

TEST(SettingsWindow, FolderButtonPicksTheDefaultOutputFolder) {
    AppHarness app;
    open(app, "⚙");
    // A cancelled pick leaves the folder unset and "Not set" shown.
    app.dialogs.answer_pick_folder(std::nullopt);
    ASSERT_TRUE(app.ui.click("📂", Where(WidgetKind::Button).in("Settings")));
    EXPECT_FALSE(app.state.config.default_output_dir);
    EXPECT_NE(app.ui.find("Not set", WidgetKind::Label), nullptr);

    // The trailing 0xFF byte is not valid UTF-8.
    app.dialogs.answer_pick_folder(std::filesystem::path("/home/anna/Ausgabe \xff"));
    ASSERT_TRUE(app.ui.click("📂", Where(WidgetKind::Button).in("Settings")));
    EXPECT_EQ(app.state.config.default_output_dir, std::filesystem::path("/home/anna/Ausgabe \xff"));
    app.ui.frame();
    // The bad byte is shown as EF BF BD, the UTF-8 form of U+FFFD, the replacement character.
    EXPECT_NE(app.ui.find("/home/anna/Ausgabe \xEF\xBF\xBD", Where(WidgetKind::Label).in("Settings")), nullptr);
    EXPECT_EQ(app.dialogs.calls().back().kind, test::DialogKind::PickFolder);
    // The last call is the second pick, made while no folder was set. It carried no start folder.
    EXPECT_FALSE(app.dialogs.calls().back().start_folder);

    // Kept in force after the window is closed by its title bar, without a save.
    ASSERT_TRUE(app.ui.close_window("Settings"));
    EXPECT_TRUE(app.state.config.default_output_dir);
}

// A long folder path gives way at its start inside the fixed 400-wide window: the folder's own
// name and the "📂" button stay in sight, and the button still changes the folder.
TEST(SettingsWindow, ALongFolderPathNeverPushesTheFolderButtonOut) {
    AppHarness app;
    // 11 + 60 + 26 = 97 characters, far wider than the 400-wide window.
    const std::string folder = "/home/anna/" + std::string(60, 'a') + "/Dokumente/Rechnungen 2026";
    app.state.config.default_output_dir = folder;
    open(app, "⚙");
    const auto* window = app.ui.find("Settings", WidgetKind::Window);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rect.width(), 400);
    const auto* button = app.ui.find("📂", Where(WidgetKind::Button).in("Settings"));
    ASSERT_NE(button, nullptr);
    // The folder button's right edge stays at least 8 inside the window.
    EXPECT_LE(button->rect.max.x, window->rect.max.x - 8);

    const auto hovers = app.ui.find_all(folder, Where(WidgetKind::HoverText).in("Settings"));
    ASSERT_EQ(hovers.size(), 1u);
    std::optional<ui::WidgetRecord> shown;
    // The shortened label is the one starting with "…": the path is cut at its start, keeping its
    // end.
    for (const auto& w : app.ui.of_kind(WidgetKind::Label, "Settings")) {
        if (w.text.starts_with("…")) shown = w;
    }
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.ends_with("/Dokumente/Rechnungen 2026")) << shown->text;
    EXPECT_LT(shown->rect.max.x, button->rect.min.x);

    // The button still works and replaces the long path with a short one, shown whole from the
    // next frame.
    app.dialogs.answer_pick_folder(std::filesystem::path("/data/out"));
    ASSERT_TRUE(app.ui.click("📂", Where(WidgetKind::Button).in("Settings")));
    EXPECT_EQ(app.state.config.default_output_dir, std::filesystem::path("/data/out"));
    app.ui.frame();
    EXPECT_NE(app.ui.find("/data/out", Where(WidgetKind::Label).in("Settings")), nullptr);
}

using SettingsSave = test::InTempWorkingDir;

// Checks that Save & Close writes the settings in force to the config file, closes the window, and
// that the file loads back equal.
TEST_F(SettingsSave, WritesTheSettingsInForceAndCloses) {
    AppHarness app(Config{});
    open(app, "⚙");
    // Switches to English first, so the title is "Settings" from the following frames on.
    choose(app, "Einstellungen", "Deutsch", "English");
    app.ui.frame(2);
    // A backslash and quotes in the path exercise escaping in the written JSON.
    app.dialogs.answer_pick_folder(std::filesystem::path(R"(C:\Data "out")"));
    ASSERT_TRUE(app.ui.click("📂", Where(WidgetKind::Button).in("Settings")));
    app.ui.frame();
    ASSERT_TRUE(app.ui.click("💾 Save & Close", Where(WidgetKind::Button).in("Settings")));
    EXPECT_FALSE(app.state.show_settings);
    EXPECT_EQ(test::read_bytes(dir_ / "trovikconfig.json"),
              "{\n  \"language\": \"English\",\n  \"theme\": \"System\",\n"
              "  \"default_output_dir\": \"C:\\\\Data \\\"out\\\"\"\n}");
    app.ui.frame();
    EXPECT_TRUE(app.ui.windows().empty());
    EXPECT_EQ(load_config(), app.state.config);
}

// A failed save must not pass for a saved one: the window stays open and says why, in the
// language in force; the choices stay in force for this run, as after closing unsaved. A later
// save that works closes the window.
TEST_F(SettingsSave, AFailedSaveKeepsTheWindowOpenAndShowsWhy) {
    AppHarness app;
    open(app, "⚙");
    // Switches to German so the failure message is checked in the language in force.
    choose(app, "Settings", "English", "Deutsch");
    app.ui.frame(2);
    const UiTexts& de = ui_texts(Language::German);
    // Enters a folder and then deletes it, leaving the working directory gone so the save fails.
    const std::filesystem::path gone = dir_ / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);  // no file can be made in a folder that no longer exists
    testing::internal::CaptureStderr();
    ASSERT_TRUE(app.ui.click(de.save_close_button, Where(WidgetKind::Button).in("Einstellungen")));
    const std::string err = testing::internal::GetCapturedStderr();
    // stderr starts with the prefix and ends with a newline.
    EXPECT_EQ(err.rfind("Error saving config: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_TRUE(app.state.show_settings);
    EXPECT_EQ(app.state.config.language, Language::German);
    // 21 bytes of "Error saving config: " plus the final newline make 22. The substring is the
    // reason alone.
    const std::string why = err.substr(std::string("Error saving config: ").size(), err.size() - 22);
    // The window shows the localized failure text, one space, then the same reason.
    const std::string shown = std::string(de.settings_save_failed) + " " + why;
    ASSERT_NE(app.ui.find(shown, Where(WidgetKind::Label).in("Einstellungen")), nullptr) << shown;
    app.ui.frame(2);
    const auto* line = app.ui.find(shown, Where(WidgetKind::Label).in("Einstellungen"));
    ASSERT_NE(line, nullptr) << "the message stays";
    const auto* window = app.ui.find("Einstellungen", WidgetKind::Window);
    ASSERT_NE(window, nullptr);
    EXPECT_LE(line->rect.max.x, window->rect.max.x) << "wrapped inside the window";
    EXPECT_LE(line->rect.max.y, window->rect.max.y);

    // Closed by its title bar and opened again: no stale message.
    ASSERT_TRUE(app.ui.close_window("Einstellungen"));
    open(app, "⚙");
    EXPECT_EQ(app.ui.find(shown, WidgetKind::Label), nullptr);

    // Once the folder can be written, the save works and closes.
    std::filesystem::current_path(dir_.path());
    ASSERT_TRUE(app.ui.click(de.save_close_button, Where(WidgetKind::Button).in("Einstellungen")));
    EXPECT_FALSE(app.state.show_settings);
    EXPECT_EQ(load_config().language, Language::German);
}

// Checks that a folder path that is not UTF-8 is shown with the replacement character, that the
// save fails without writing a file, and that the folder stays in force.
TEST_F(SettingsSave, AFolderThatIsNotUtf8IsShownLossilyAndNotWritten) {
    AppHarness app;
    open(app, "⚙");
    app.dialogs.answer_pick_folder(std::filesystem::path("/data/\xff"));
    ASSERT_TRUE(app.ui.click("📂", Where(WidgetKind::Button).in("Settings")));
    app.ui.frame();
    EXPECT_NE(app.ui.find("/data/\xEF\xBF\xBD", Where(WidgetKind::Label).in("Settings")), nullptr);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(app.ui.click("💾 Save & Close", Where(WidgetKind::Button).in("Settings")));
    // The exact stderr line. The same reason is shown in English inside the window.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error saving config: path contains invalid UTF-8 characters\n");
    EXPECT_TRUE(app.state.show_settings);
    EXPECT_NE(app.ui.find("❌ The settings could not be saved: path contains invalid UTF-8 characters",
                          Where(WidgetKind::Label).in("Settings")),
              nullptr);
    // Nothing is written, yet the picked folder stays in force in the config.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "trovikconfig.json"));
    EXPECT_EQ(app.state.config.default_output_dir, std::filesystem::path("/data/\xff"));
}

TEST(GuideWindow, SectionsStartClosedOpenToTheirStepsAndFollowTheLanguage) {
    AppHarness app;
    open(app, "📖");
    const UiTexts& en = ui_texts(Language::English);
    // Five collapsing sections, all closed at first (selected false).
    const auto sections = app.ui.of_kind(WidgetKind::Collapsing, "Guide");
    std::vector<std::string> titles;
    for (const auto& s : sections) {
        titles.push_back(s.text);
        EXPECT_FALSE(s.selected) << s.text;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{std::string(en.guide_merge_title), std::string(en.guide_split_title),
                                                std::string(en.guide_convert_title),
                                                std::string(en.guide_create_title),
                                                std::string(en.guide_organize_title)}));
    // With every section closed, only the heading and the welcome line are labels.
    EXPECT_EQ(app.ui.labels("Guide"),
              (std::vector<std::string>{std::string(en.guide_heading), std::string(en.guide_welcome)}));

    ASSERT_TRUE(app.ui.click(en.guide_split_title, WidgetKind::Collapsing));
    app.ui.frame();
    const auto& steps = app.get(en.guide_split_steps, Where(WidgetKind::Label).in("Guide"));
    const auto& split = app.get(en.guide_split_title, WidgetKind::Collapsing);
    EXPECT_GT(steps.rect.min.y, split.rect.max.y);
    EXPECT_LT(steps.rect.max.y, app.get(en.guide_convert_title, WidgetKind::Collapsing).rect.min.y);
    // More than 2.5 times the welcome line's height, so the steps span several lines.
    EXPECT_GT(steps.rect.height(), 2.5f * app.get(en.guide_welcome, WidgetKind::Label).rect.height());

    // Another language: every text follows from the next frame.
    app.state.config.language = Language::Russian;
    app.ui.frame(2);
    const UiTexts& ru = ui_texts(Language::Russian);
    const std::string title(ru.guide_title);
    EXPECT_EQ(app.ui.windows(), std::vector<std::string>{title});
    EXPECT_EQ(app.ui.labels(title), (std::vector<std::string>{std::string(ru.guide_heading),
                                                              std::string(ru.guide_welcome)}));
    EXPECT_EQ(app.ui.of_kind(WidgetKind::Collapsing, title).size(), 5u);
    ASSERT_TRUE(app.ui.click(ru.guide_create_title, WidgetKind::Collapsing));
    app.ui.frame();
    EXPECT_NE(app.ui.find(ru.guide_create_steps, Where(WidgetKind::Label).in(title)), nullptr);
}

TEST(GuideWindow, ContentScrollsBelowTheFixedHeading) {
    AppHarness app;
    open(app, "📖");
    const UiTexts& en = ui_texts(Language::English);
    // From the last up, so that the sections still to open stay in view.
    for (std::string_view section : {en.guide_organize_title, en.guide_create_title, en.guide_convert_title,
                                     en.guide_split_title, en.guide_merge_title}) {
        ASSERT_TRUE(app.ui.click(section, WidgetKind::Collapsing));
        app.ui.frame();
    }
    // One scroll area in Guide, starting below the heading, so the heading stays fixed.
    const auto areas = app.ui.of_kind(WidgetKind::ScrollArea, "Guide");
    ASSERT_EQ(areas.size(), 1u);
    const auto& heading = app.get(en.guide_heading, Where(WidgetKind::Heading).in("Guide"));
    EXPECT_LT(heading.rect.max.y, areas[0].rect.min.y);
    // The last steps lie below the visible area: the content scrolls there.
    const auto& last = app.get(en.guide_organize_steps, Where(WidgetKind::Label).in("Guide"));
    // With all sections open, the last steps extend past the area's bottom while the area stays
    // inside the window.
    EXPECT_GT(last.rect.max.y, areas[0].rect.max.y);
    const ui::Rect window = app.get("Guide", WidgetKind::Window).rect;
    EXPECT_LE(areas[0].rect.max.y, window.max.y);
}

}  // namespace
}  // namespace trovik::app
