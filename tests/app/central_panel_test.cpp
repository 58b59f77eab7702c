// The header, the mode tabs and the arms of the central panel, as a person clicks them.
#include "app/central_panel.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_harness.hpp"
#include "app/file_lists.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using test::Where;
using ui::WidgetKind;

// The scrolling child of the central panel that holds the arm of the current mode.
const ImGuiWindow* arm_window(AppHarness& app) {
    ImGui::SetCurrentContext(app.ui.context());
    const ImGuiWindow* panel = ImGui::FindWindowByName("##trovik_central_panel");
    if (panel == nullptr) return nullptr;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->ParentWindow == panel && (window->Flags & ImGuiWindowFlags_ChildWindow) != 0) return window;
    }
    return nullptr;
}

TEST(HeaderRow, TitleAtTheLeftAndTheWindowButtonsFromTheRightEdge) {
    for (Language language : {Language::English, Language::German, Language::Russian, Language::Arabic}) {
        AppHarness app(test::config_in(language));
        const UiTexts& texts = ui_texts(language);
        const auto& title = app.get(texts.app_title, WidgetKind::Heading);
        const auto& about = app.get("ℹ", WidgetKind::Button);
        const auto& guide = app.get("📖", WidgetKind::Button);
        const auto& settings = app.get("⚙", WidgetKind::Button);
        EXPECT_EQ(title.rect.min.x, 8.0f);  // the panel's inner margin
        EXPECT_NEAR(about.rect.max.x, 900.0f - 8.0f, 1.0f);
        EXPECT_LT(guide.rect.max.x, about.rect.min.x);
        EXPECT_LT(settings.rect.max.x, guide.rect.min.x);
        EXPECT_LT(title.rect.max.x, settings.rect.min.x);
        // One row: the buttons stand vertically centred on the title's line.
        EXPECT_NEAR(about.rect.centre().y, title.rect.centre().y, 1.0f);

        // Hover texts belong to their buttons and follow the language; the glyphs do not.
        struct Hover {
            const char* button;
            std::string_view text;
        };
        for (const Hover& h : {Hover{"ℹ", texts.about_hover_text}, Hover{"📖", texts.guide_title},
                               Hover{"⚙", texts.settings_hover_text}}) {
            ASSERT_TRUE(app.ui.hover(h.button, WidgetKind::Button));
            app.ui.frame();  // the toolkit shows a hover text after the pointer rested
            const auto* shown = app.ui.find(h.text, WidgetKind::HoverText);
            ASSERT_NE(shown, nullptr) << h.button;
            EXPECT_TRUE(shown->hovered) << h.button;
            EXPECT_EQ(shown->rect, app.get(h.button, WidgetKind::Button).rect) << h.button;
        }
    }
}

TEST(HeaderRow, ButtonsOpenTheirWindowInTheSameFrameAndNeverClose) {
    struct Case {
        const char* button;
        bool AppState::*flag;
        const char* title;
    };
    for (const Case& c : {Case{"ℹ", &AppState::show_about, "About Trovik"}, Case{"📖", &AppState::show_guide, "Guide"},
                          Case{"⚙", &AppState::show_settings, "Settings"}}) {
        AppHarness app;
        ASSERT_TRUE(app.ui.click(c.button, WidgetKind::Button));
        EXPECT_TRUE(app.state.*c.flag) << c.button;
        EXPECT_EQ(app.ui.windows(), std::vector<std::string>{c.title}) << c.button;
        // A second click while it is open leaves it open and changes nothing else.
        app.ui.frame();
        ASSERT_TRUE(app.ui.click(c.button, WidgetKind::Button));
        EXPECT_TRUE(app.state.*c.flag) << c.button;
        EXPECT_EQ(app.ui.windows(), std::vector<std::string>{c.title}) << c.button;
        EXPECT_EQ(app.state.mode, Mode::Merge);
    }
}

TEST(ModeTabs, StandInTheirOrderAndShowTheChosenArmInTheSameFrame) {
    AppHarness app;
    const UiTexts& texts = ui_texts(Language::English);
    struct Tab {
        std::string_view text;
        Mode mode;
        std::string_view heading;
    };
    const Tab tabs[] = {
        {texts.tab_merge, Mode::Merge, texts.merge_heading},
        {texts.tab_split, Mode::Split, texts.split_heading},
        {texts.tab_organize, Mode::Organize, texts.organize_heading},
        {texts.tab_convert, Mode::Convert, texts.convert_heading},
        {texts.tab_create, Mode::Create, texts.create_heading},
    };
    float left = 0;
    for (const Tab& tab : tabs) {
        const auto& w = app.get(tab.text, WidgetKind::Selectable);
        EXPECT_GT(w.rect.min.x, left) << tab.text;
        left = w.rect.max.x;
    }
    // Every tab lies below the header's separator, the panel below the tabs' one.
    const auto separators = app.ui.of_kind(WidgetKind::Separator, "");
    ASSERT_GE(separators.size(), 2u);
    EXPECT_GT(app.get(texts.tab_merge, WidgetKind::Selectable).rect.min.y, separators[0].rect.max.y - 1);
    EXPECT_GT(app.get(texts.merge_heading, WidgetKind::Heading).rect.min.y, separators[1].rect.max.y - 1);

    // Backwards, so that every click changes the mode.
    for (auto it = std::rbegin(tabs); it != std::rend(tabs); ++it) {
        ASSERT_TRUE(app.ui.click(it->text, WidgetKind::Selectable));
        EXPECT_EQ(app.state.mode, it->mode) << it->text;
        // The frame of the click already draws the new arm, and only it.
        EXPECT_NE(app.ui.find(it->heading, WidgetKind::Heading), nullptr) << it->text;
        for (const Tab& other : tabs) {
            if (other.mode != it->mode) {
                EXPECT_EQ(app.ui.find(other.heading, WidgetKind::Heading), nullptr) << other.heading;
            }
        }
        // The tab itself was drawn before the click took effect: it shows selected from the next.
        app.ui.frame();
        for (const Tab& other : tabs) {
            EXPECT_EQ(app.get(other.text, WidgetKind::Selectable).selected, other.mode == it->mode) << other.text;
        }
    }
    // A click on the selected tab changes nothing.
    ASSERT_TRUE(app.ui.click(texts.tab_merge, WidgetKind::Selectable));
    ASSERT_TRUE(app.ui.click(texts.tab_merge, WidgetKind::Selectable));
    EXPECT_EQ(app.state.mode, Mode::Merge);
}

TEST(ModeTabs, RussianTabsShowNoEmojiButOrganize) {
    AppHarness app(test::config_in(Language::Russian));
    std::vector<std::string> tabs;
    for (const auto& w : app.ui.of_kind(WidgetKind::Selectable, "")) tabs.push_back(w.text);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Объединить", "Разделить", "🗃️ Организация", "Конвертировать", "Создать"}));
}

TEST(CentralPanel, ArmsDrawTheirHeadingDescriptionAndGroupsInOrder) {
    AppHarness app;
    const UiTexts& t = ui_texts(Language::English);
    struct Arm {
        std::string_view tab;
        std::vector<std::string_view> texts;  // headings and labels after the tabs, in order
        std::size_t groups;
        bool whole = true;  // the Convert groups are drawn by the Convert panel
    };
    const Arm arms[] = {
        {t.tab_merge, {t.merge_heading, t.merge_description, merge_list_caption, t.drop_hint}, 1},
        {t.tab_split, {t.split_heading}, 0},
        {t.tab_organize, {t.organize_heading, t.organize_description}, 0},
        {t.tab_convert, {t.convert_heading, t.convert_description}, 0, false},
        {t.tab_create, {t.create_heading, t.create_description, create_list_caption, t.drop_hint}, 1},
    };
    for (const Arm& arm : arms) {
        ASSERT_TRUE(app.ui.click(arm.tab, WidgetKind::Selectable));
        app.ui.frame();
        std::vector<std::string> drawn = app.labels_after(t.tab_create, WidgetKind::Selectable);
        std::vector<std::string> expected(arm.texts.begin(), arm.texts.end());
        if (!arm.whole) drawn.resize(std::min(drawn.size(), expected.size()));
        EXPECT_EQ(drawn, expected) << arm.tab;
        if (arm.whole) {
            EXPECT_EQ(app.ui.of_kind(WidgetKind::FramedGroup, "").size(), arm.groups) << arm.tab;
        }
    }
}

// The status line stands under everything else of its arm, with the arm's room before it.
TEST(CentralPanel, StatusLineRuleOfEveryMode) {
    const UiTexts& t = ui_texts(Language::English);
    struct Case {
        Mode mode;
        StatusLine AppState::*status;
        std::string_view above;  // the last widget of the arm
        WidgetKind above_kind;
        float room;               // beyond the item spacing
        float room_without;       // what the panel's content reaches below `above` without a line
    };
    const Case cases[] = {
        {Mode::Merge, &AppState::merge_status, t.merge_button, WidgetKind::Button, 20, 20 + 4},
        {Mode::Split, &AppState::split_status, t.open_pdf_button, WidgetKind::Button, 20, 20 + 4},
        {Mode::Organize, &AppState::organize_status, t.open_pdf_button, WidgetKind::Button, 10, 0},
        {Mode::Create, &AppState::create_status, t.create_button, WidgetKind::Button, 10, 0},
    };
    for (const Case& c : cases) {
        AppHarness app;
        app.state.mode = c.mode;
        // Without a status line the room before it is there or not, by the mode.
        app.ui.frame();
        const ImGuiWindow* arm = arm_window(app);
        ASSERT_NE(arm, nullptr);
        EXPECT_EQ(arm->DC.CursorMaxPos.y, app.get(c.above, c.above_kind).rect.max.y + c.room_without)
            << static_cast<int>(c.mode);
        app.state.*c.status = "one line";
        app.ui.frame();
        const float one_line = app.get("one line", WidgetKind::Label).rect.height();
        app.state.*c.status = "first line\nsecond line";
        app.ui.frame();
        const auto& status = app.get("first line\nsecond line", WidgetKind::Label);
        // The arm's scroll area is recorded when it ends, right after its last widget.
        ASSERT_GE(app.ui.widgets().size(), 2u);
        EXPECT_EQ(app.ui.widgets().back().kind, WidgetKind::ScrollArea);
        EXPECT_EQ(&status, &app.ui.widgets().end()[-2]) << "the status line comes last";
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        ASSERT_EQ(spacing, 4.0f);
        const auto& above = app.get(c.above, c.above_kind);
        EXPECT_EQ(status.rect.min.y, above.rect.max.y + spacing + c.room) << static_cast<int>(c.mode);
        // One label over two lines.
        EXPECT_GT(status.rect.height(), 1.5f * one_line) << static_cast<int>(c.mode);
    }
}

TEST(CentralPanel, SwitchingModesKeepsEveryModesInputsAndStatus) {
    AppHarness app;
    const UiTexts& t = ui_texts(Language::English);
    app.state.merge_files = {"/in/a.pdf", "/in/b.pdf"};
    app.state.merge_status = "merged";
    app.state.split_file = "/in/s.pdf";
    app.state.split_status = "split";
    app.state.convert_file = "/in/c.pdf";
    app.state.target_format = TargetFormat::Excel;
    app.state.convert_status = "converted";
    app.ui.frame();
    for (std::string_view tab : {t.tab_split, t.tab_convert, t.tab_create, t.tab_organize, t.tab_merge}) {
        ASSERT_TRUE(app.ui.click(tab, WidgetKind::Selectable));
    }
    app.ui.frame();
    EXPECT_NE(app.ui.find("1. 📄 a.pdf", WidgetKind::Label), nullptr);
    EXPECT_NE(app.ui.find("merged", WidgetKind::Label), nullptr);
    ASSERT_TRUE(app.ui.click(t.tab_split, WidgetKind::Selectable));
    EXPECT_NE(app.ui.find("split", WidgetKind::Label), nullptr);
    ASSERT_TRUE(app.ui.click(t.tab_convert, WidgetKind::Selectable));
    EXPECT_NE(app.ui.find("converted", WidgetKind::Label), nullptr);
    EXPECT_EQ(app.state.convert_file, std::filesystem::path("/in/c.pdf"));
    EXPECT_EQ(app.state.target_format, TargetFormat::Excel);
    EXPECT_EQ(app.state.split_file, std::filesystem::path("/in/s.pdf"));
}

}  // namespace
}  // namespace trovik::app
