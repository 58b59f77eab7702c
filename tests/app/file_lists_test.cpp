// The Merge and Create lists: adding through the dialog, removing, the hint, the scroll area.
#include "app/file_lists.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include "app/app_harness.hpp"
#include "ui/emoji.hpp"
#include "ui/fonts.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using test::DialogKind;
using test::Where;
using ui::WidgetKind;
using Paths = std::vector<std::filesystem::path>;

// The two twins, told apart only where they differ.
struct ListCase {
    // Used only to tag failure messages, so a failing check says which of the two lists broke.
    const char* name;
    Mode mode;
    // Selects the AppState list that the case reads and writes. Each test body goes through
    // app.state.*c.files and so serves both Merge and Create unchanged.
    FileList AppState::*files;
    // Taken from merge_list_caption or create_list_caption, not from ui_texts. It therefore stays
    // the same in every language, which the captions test relies on.
    std::string_view caption;
    std::string_view add_button;
    std::string_view row_format;  // with the position and the name
    // True when the pick-files dialog must carry a filter named "PDF" with the single extension
    // "pdf". False when it must carry no filter.
    bool pdf_filter;
};

// The button texts here are the English ones. Tests that run in another language must take buttons
// from that language's ui_texts, as the captions test does with `add`.
std::vector<ListCase> list_cases() {
    const UiTexts& t = ui_texts(Language::English);
    return {
        {"merge", Mode::Merge, &AppState::merge_files, merge_list_caption, t.open_files_button, "{}. 📄 {}", true},
        {"create", Mode::Create, &AppState::create_files, create_list_caption, t.add_files_button, "{}. {}", false},
    };
}

// Fills the two "{}" in order by plain replacement, first with the position and then with the
// name. For example, merge's "{}. 📄 {}" with 2 and "a.pdf" gives "2. 📄 a.pdf". The format must
// hold two "{}", or find returns npos and replace throws.
std::string row_text(const ListCase& c, int position, std::string_view name) {
    std::string out(c.row_format);
    out.replace(out.find("{}"), 2, std::to_string(position));
    out.replace(out.find("{}"), 2, name);
    return out;
}

// Row labels of the list, in order.
std::vector<std::string> rows(const AppHarness& app) {
    // A row is any label of the main window (empty window name) longer than two bytes that starts
    // with a digit 1 to 9. That keeps "10. …" and later rows and drops captions, hints and status
    // lines.
    std::vector<std::string> out;
    for (const auto& w : app.ui.widgets()) {
        if (w.kind == WidgetKind::Label && w.window.empty() && w.text.size() > 2 && w.text[0] >= '1' &&
            w.text[0] <= '9') {
            out.push_back(w.text);
        }
    }
    return out;
}

// Switches to the case's mode and runs two frames before a test looks at any widget.
struct ListApp : AppHarness {
    explicit ListApp(const ListCase& c, Language language = Language::English)
        : AppHarness(test::config_in(language)) {
        state.mode = c.mode;
        ui.frame(2);
    }
};

// Checks the layout of an empty list: caption, scroll area holding the hint, add button below, and
// the framed group's minimum size and centring.
TEST(FileLists, EmptyListShowsCaptionHintInsideTheScrollAreaAndTheAddButtonBelow) {
    const UiTexts& t = ui_texts(Language::English);
    for (const ListCase& c : list_cases()) {
        ListApp app(c);
        const auto& caption = app.get(c.caption, WidgetKind::Label);
        const auto& hint = app.get(t.drop_hint, WidgetKind::Label);
        const auto& add = app.get(c.add_button, WidgetKind::Button);
        const auto areas = app.ui.of_kind(WidgetKind::ScrollArea, "");
        // The list's area, then the arm's own, recorded when it ends.
        ASSERT_EQ(areas.size(), 2u) << c.name;
        // The first recorded area is the list's, as the comment above says, so only that one is
        // compared with the caption, hint and button.
        const ui::Rect area = areas[0].rect;
        EXPECT_LT(caption.rect.max.y, area.min.y) << c.name;
        EXPECT_TRUE(area.contains(hint.rect.centre())) << c.name;
        EXPECT_GE(add.rect.min.y, area.max.y) << c.name;
        // No row, so no separator inside the group; the group keeps its minimum size.
        const auto group = app.ui.of_kind(WidgetKind::FramedGroup, "").at(0).rect;
        for (const auto& s : app.ui.of_kind(WidgetKind::Separator, "")) {
            EXPECT_FALSE(group.contains(s.rect.centre())) << c.name;
        }
        // At least 512 wide and 312 high: 500 and 300 plus 6 on each side.
        EXPECT_GE(group.width(), 500 + 2 * 6.0f) << c.name;
        EXPECT_GE(group.height(), 300 + 2 * 6.0f) << c.name;
        // The caption and the add button are centred in the group.
        EXPECT_NEAR(caption.rect.centre().x, group.centre().x, 1.5f) << c.name;
        EXPECT_NEAR(add.rect.centre().x, group.centre().x, 1.5f) << c.name;
    }
}

// Covers the add button: what the dialog answers is appended without duplicates, the PDF filter is
// set only for Merge, and a cancelled dialog changes nothing.
TEST(FileLists, AddButtonAppendsPickedPathsThatAreNotListedYet) {
    for (const ListCase& c : list_cases()) {
        ListApp app(c);
        // One entry is listed before the dialog answers, so duplicates are checked against
        // existing rows as well as within the answer.
        app.state.*c.files = {"/docs/b.pdf"};
        app.ui.frame(2);
        // "/docs//b.pdf" differs from the listed entry only by a doubled separator, and
        // "/docs/a.pdf" comes twice. The expected list keeps the listed b.pdf, adds a.pdf once and
        // appends c.txt, so duplicates are judged against the whole list, including entries added
        // earlier in the same answer. A .txt is taken even by Merge, because filtering is left to
        // the dialog.
        app.dialogs.answer_pick_files(Paths{"/docs/a.pdf", "/docs//b.pdf", "/docs/c.txt", "/docs/a.pdf"});
        ASSERT_TRUE(app.ui.click(c.add_button, WidgetKind::Button)) << c.name;
        EXPECT_EQ(app.state.*c.files, (Paths{"/docs/b.pdf", "/docs/a.pdf", "/docs/c.txt"})) << c.name;
        // One click opens the dialog exactly once.
        ASSERT_EQ(app.dialogs.calls().size(), 1u);
        EXPECT_EQ(app.dialogs.calls()[0].kind, DialogKind::PickFiles);
        if (c.pdf_filter) {
            ASSERT_TRUE(app.dialogs.calls()[0].filter) << c.name;
            EXPECT_EQ(app.dialogs.calls()[0].filter->name, "PDF");
            EXPECT_EQ(app.dialogs.calls()[0].filter->extensions, std::vector<std::string>{"pdf"});
        } else {
            EXPECT_FALSE(app.dialogs.calls()[0].filter) << c.name;
        }
        // The dialog ran after the rows of its frame: the new rows show from the next frame.
        EXPECT_EQ(rows(app).size(), 1u) << c.name;
        app.ui.frame();
        EXPECT_EQ(rows(app), (std::vector<std::string>{row_text(c, 1, "b.pdf"), row_text(c, 2, "a.pdf"),
                                                       row_text(c, 3, "c.txt")}))
            << c.name;

        // A cancelled dialog changes nothing.
        app.dialogs.answer_pick_files(std::nullopt);
        // With one click after a nullopt answer, the three entries from before stay.
        ASSERT_TRUE(app.ui.click(c.add_button, WidgetKind::Button));
        EXPECT_EQ((app.state.*c.files).size(), 3u) << c.name;
    }
}

TEST(FileLists, PickedWindowsPathsCountAsTheSameEntryByComponents) {
    ListApp app(list_cases()[0]);
    app.state.merge_files = {"C:/x.pdf"};
    app.ui.frame(2);
    // Expected outcome for the six picks against the listed "C:/x.pdf". "c:\x.pdf", "C:\x.pdf\"
    // and "C:/./x.pdf" match it: drive-letter case, separator kind, a trailing separator and a "."
    // component do not count. "C:\X.pdf" is new, since file-name case counts. "C:/sub/../x.pdf" is
    // new, since ".." is not collapsed. "c:\X.pdf" then matches the just-added "C:\X.pdf".
    app.dialogs.answer_pick_files(
        Paths{R"(c:\x.pdf)", R"(C:\x.pdf\)", "C:/./x.pdf", R"(C:\X.pdf)", "C:/sub/../x.pdf", R"(c:\X.pdf)"});
    ASSERT_TRUE(app.ui.click(ui_texts(Language::English).open_files_button, WidgetKind::Button));
    EXPECT_EQ(app.state.merge_files, (Paths{"C:/x.pdf", R"(C:\X.pdf)", "C:/sub/../x.pdf"}));
    app.ui.frame();
    // Rows show the last component of a Windows path too.
    EXPECT_EQ(rows(app), (std::vector<std::string>{"1. 📄 x.pdf", "2. 📄 X.pdf", "3. 📄 x.pdf"}));
}

// Checks that each remove button sits at its row's right end and removes only that row, and that
// removing the last row brings the hint back.
TEST(FileLists, RemoveButtonTakesItsRowAfterTheRowsAreDrawn) {
    const UiTexts& t = ui_texts(Language::English);
    for (const ListCase& c : list_cases()) {
        ListApp app(c);
        app.state.*c.files = {"/d/first.pdf", "/d/second.pdf", "/d/third.pdf"};
        app.ui.frame(2);
        // Each button stands at the right end of its row.
        const auto& row = app.get(row_text(c, 2, "second.pdf"), WidgetKind::Label);
        // at(1) is the second remove button, the one on the "second.pdf" row.
        const auto& button = app.get(t.remove_button, Where(WidgetKind::Button).at(1));
        EXPECT_NEAR(button.rect.centre().y, row.rect.centre().y, 1.0f) << c.name;
        const auto group = app.ui.of_kind(WidgetKind::FramedGroup, "").at(0).rect;
        // The button's right edge lies within 30 of the group's right edge.
        EXPECT_GT(button.rect.max.x, group.max.x - 30) << c.name;

        ASSERT_TRUE(app.ui.click(t.remove_button, Where(WidgetKind::Button).at(1))) << c.name;
        EXPECT_EQ(app.state.*c.files, (Paths{"/d/first.pdf", "/d/third.pdf"})) << c.name;
        app.ui.frame(2);
        EXPECT_EQ(rows(app), (std::vector<std::string>{row_text(c, 1, "first.pdf"), row_text(c, 2, "third.pdf")}))
            << c.name;
        // The hint shows only while the list is empty.
        EXPECT_EQ(app.ui.find(t.drop_hint, WidgetKind::Label), nullptr) << c.name;

        // Emptying the list shows the hint in the frame of the click.
        ASSERT_TRUE(app.ui.click(t.remove_button, Where(WidgetKind::Button).at(0)));
        // Redraws with the single remaining row, so the next at(0) click reaches that row's
        // button.
        app.ui.frame(2);
        ASSERT_TRUE(app.ui.click(t.remove_button, Where(WidgetKind::Button).at(0)));
        EXPECT_TRUE((app.state.*c.files).empty()) << c.name;
        EXPECT_NE(app.ui.find(t.drop_hint, WidgetKind::Label), nullptr) << c.name;
    }
}

// Checks that the scroll area grows with its rows until it reaches 250, then stays at 250 with the
// add button below it.
TEST(FileLists, ScrollAreaStopsGrowingAt250AndTheAddButtonStaysBelowIt) {
    const ListCase c = list_cases()[1];
    ListApp app(c);
    app.state.create_files = {"/d/1.png", "/d/2.png"};
    app.ui.frame(2);
    // With two rows the area is sized to its content, still below the 250 cap.
    const float small = app.ui.of_kind(WidgetKind::ScrollArea, "").at(0).rect.height();
    EXPECT_LT(small, 250.0f);

    // Adds entries 3 to 30, giving 30 rows, far more than 250 can show.
    for (int i = 3; i <= 30; ++i) app.state.create_files.push_back("/d/" + std::to_string(i) + ".png");
    app.ui.frame(2);
    const ui::Rect area = app.ui.of_kind(WidgetKind::ScrollArea, "").at(0).rect;
    EXPECT_EQ(area.height(), 250.0f);
    EXPECT_GE(app.get(c.add_button, WidgetKind::Button).rect.min.y, area.max.y);
    // Every row is laid out; those below the area are not visible.
    EXPECT_EQ(rows(app).size(), 30u);
    // The first row lies inside the capped area and the thirtieth below it, so only visibility
    // differs, not whether the row is laid out.
    EXPECT_TRUE(app.get("1. 1.png", WidgetKind::Label).visible);
    EXPECT_FALSE(app.get("30. 30.png", WidgetKind::Label).visible);
}

TEST(FileLists, CaptionsStayGermanWhileHintAndButtonsFollowTheLanguage) {
    for (Language language : {Language::English, Language::Russian, Language::Arabic}) {
        for (const ListCase& c : list_cases()) {
            ListApp app(c, language);
            const UiTexts& t = ui_texts(language);
            EXPECT_NE(app.ui.find(c.caption, WidgetKind::Label), nullptr) << c.name;
            EXPECT_NE(app.ui.find(t.drop_hint, WidgetKind::Label), nullptr) << c.name;
            // The add button comes from this language's texts, because ListCase holds the English
            // ones.
            const std::string_view add = c.mode == Mode::Merge ? t.open_files_button : t.add_files_button;
            EXPECT_NE(app.ui.find(add, WidgetKind::Button), nullptr) << c.name;
            // A backslash path whose row must still show only "a.pdf", in every language.
            app.state.*c.files = {R"(C:\Docs\a.pdf)"};
            app.ui.frame();
            EXPECT_NE(app.ui.find(t.remove_button, WidgetKind::Button), nullptr) << c.name;
            EXPECT_NE(app.ui.find(row_text(c, 1, "a.pdf"), WidgetKind::Label), nullptr) << c.name;
        }
    }
}

// A 125-character name is shortened with an ellipsis to the room its row leaves, so the remove
// button stays whole at the row's end and works; the whole row text shows on hover. Russian
// has the narrowest button, German a wide one.
TEST(FileLists, LongNamesGiveWayToTheRemoveButtonAndShowWholeOnHover) {
    // 16 characters of "Quartalsbericht ", 105 of 'x' and 4 of ".pdf" make 125.
    const std::string name = "Quartalsbericht " + std::string(105, 'x') + ".pdf";
    ASSERT_EQ(name.size(), 125u);
    for (const ListCase& c : list_cases()) {
        for (const Language language : {Language::German, Language::Russian}) {
            ListApp app(c, language);
            const UiTexts& t = ui_texts(language);
            (app.state.*c.files) = {"/d/short.pdf", "/d/" + name};
            app.ui.frame(2);
            const auto where = ::testing::Message() << c.name << " " << language_name(language);
            const std::vector<std::string> shown = rows(app);
            ASSERT_EQ(shown.size(), 2u) << where;
            EXPECT_EQ(shown[0], row_text(c, 1, "short.pdf")) << where;
            const std::string whole = row_text(c, 2, name);
            // The cut falls inside the run of x, so the ellipsis directly follows an 'x'.
            EXPECT_TRUE(shown[1].ends_with("x…")) << where << shown[1];
            // Drops the ellipsis by its UTF-8 byte length and requires what remains to be a prefix
            // of the full row text.
            EXPECT_TRUE(whole.starts_with(shown[1].substr(0, shown[1].size() - std::string("…").size()))) << where;

            const auto& label = app.get(shown[1], WidgetKind::Label);
            const auto& remove = app.get(t.remove_button, Where(WidgetKind::Button).at(1));
            EXPECT_LT(label.rect.max.x, remove.rect.min.x) << where;
            EXPECT_LE(remove.rect.max.x, 900 - 8) << where;
            EXPECT_LT(remove.rect.min.y, label.rect.max.y) << where << ": on the same row";

            // Exactly one hover text holds the full row, and hovering the shortened label marks it
            // hovered.
            const auto hovers = app.ui.find_all(whole, WidgetKind::HoverText);
            ASSERT_EQ(hovers.size(), 1u) << where;
            ASSERT_TRUE(app.ui.hover(shown[1], WidgetKind::Label));
            EXPECT_TRUE(app.ui.find(whole, WidgetKind::HoverText)->hovered) << where;

            // The second remove button is still clickable and removes the long entry, not the
            // short one.
            ASSERT_TRUE(app.ui.click(t.remove_button, Where(WidgetKind::Button).at(1)));
            EXPECT_EQ(app.state.*c.files, (Paths{"/d/short.pdf"})) << where;
        }
    }
}

// Emoji beyond U+FFFF that no interface text has, in names of the list rows and of the status
// line: drawn, they are taken into the atlas between frames (as the window shell refreshes it)
// and then come out as their glyphs, not as the replacement character.
TEST(FileLists, EmojiInNamesAndStatusLinesGetTheirGlyphs) {
    // A file name paired with the one emoji it contains, for looking that glyph up in the fonts.
    struct Name {
        const char* name;
        char32_t emoji;
    };
    const std::vector<ListCase> cases = list_cases();
    // Per list case: the first name goes into the row, the second into both status lines. Each
    // case uses emoji of its own, so neither can find glyphs the other case already added.
    const std::vector<std::pair<Name, Name>> names = {{{"Urlaub 🏖️ 2026.pdf", U'🏖'}, {"Fuchs 🦊.txt", U'🦊'}},
                                                      {{"Pinguin 🐧.pdf", U'🐧'}, {"Krake 🐙.txt", U'🐙'}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ListCase& c = cases[i];
        const auto& [row, status] = names[i];
        ListApp app(c, Language::English);
        // Precondition: the body font lacks the emoji's glyph at its mapped code, so a later hit
        // can only come from the refresh.
        ASSERT_EQ(ui::fonts().body->FindGlyphNoFallback(static_cast<ImWchar>(*ui::emoji_to_pua(row.emoji))),
                  nullptr)
            << c.name << ": the atlas has the emoji already; the test shows nothing";
        (app.state.*c.files) = {std::filesystem::path("/home/anna") / row.name};
        // Both status fields get the same line, so the shown status label carries the second emoji
        // whichever mode is active.
        app.state.merge_status = std::string("✅ Erfolgreich gespeichert: /home/anna/") + status.name;
        app.state.create_status = app.state.merge_status;
        app.ui.frame();
        // Run between the two frames. It returns true only when the first frame asked for new
        // glyphs.
        EXPECT_TRUE(ui::refresh_fonts(app.ui.context(), 1.0f)) << c.name << ": nothing was asked of the atlas";
        app.ui.frame();
        EXPECT_NE(app.ui.find(row_text(c, 1, row.name), WidgetKind::Label), nullptr) << c.name;
        EXPECT_NE(app.ui.find(app.state.merge_status, WidgetKind::Label), nullptr) << c.name;
        // Both emoji must now be in both the body and the heading font.
        for (char32_t emoji : {row.emoji, status.emoji}) {
            const auto pua = static_cast<ImWchar>(*ui::emoji_to_pua(emoji));
            for (ImFont* font : {ui::fonts().body, ui::fonts().heading}) {
                EXPECT_NE(font->FindGlyphNoFallback(pua), nullptr)
                    << c.name << ": U+" << std::hex << static_cast<unsigned>(emoji);
            }
        }
    }
}

}  // namespace
}  // namespace trovik::app
