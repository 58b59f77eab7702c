/*
 * Tests the UI facade through a UiDriver that runs frames of a drawing function and keeps a
 * WidgetRecord for each widget drawn (kind, text, window, rect and state flags). Each test wraps
 * its drawing in a Harness, injects pointer, wheel, key or file-drop input through the driver, and
 * reads results back from the records or from variables the drawing function changes. Input and
 * its effect are spread over frames, so a test often runs an extra frame before it checks state
 * set by a click.
 */
#include "ui/ui.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "app/panel_cells.hpp"
#include "support/fake_services.hpp"
#include "support/ui_driver.hpp"

namespace trovik::ui {
namespace {

using test::UiDriver;
using test::Where;

// A drawing function run by the driver; counts what the widgets report frame by frame.
struct Harness {
    UiDriver ui;
    test::FakeLinkOpener links;
    // The app is made in the body so that it can hold the address of links, which is already
    // built; the driver then attaches to it.
    std::unique_ptr<test::DrawingApp> app;
    explicit Harness(std::function<void()> draw) {
        app = std::make_unique<test::DrawingApp>(std::move(draw), &links);
        ui.attach(*app);
        ui.frame(2);  // containers settle in their second frame
    }
};

TEST(Facade, RegistryFindsWidgetsByTheirTextKindAndWindow) {
    bool open = true;
    Harness h([] {
        heading("📄 Heading");
        label("A label");
        button("▶ Run");
        button("▶ Run");
    });
    // after_panel draws after the main panel, so the floating window's widgets are recorded under
    // its title, not under the panel's empty name.
    h.app->after_panel = [&] {
        window("Floating", open, {.anchor_centre = false, .collapsible = true, .resizable = true,
                                  .default_size = {200, 150}, .fit_height = false},
               [] { label("A label"); });
    };
    h.ui.frame();
    const WidgetRecord* heading_record = h.ui.find("📄 Heading");
    ASSERT_NE(heading_record, nullptr);
    EXPECT_EQ(heading_record->kind, WidgetKind::Heading);
    EXPECT_EQ(heading_record->window, "");

    const auto runs = h.ui.find_all("▶ Run", WidgetKind::Button);
    ASSERT_EQ(runs.size(), 2u);
    // Equal texts give separate records in drawing order, and the second button lies wholly below
    // the first.
    EXPECT_GT(runs[1].rect.min.y, runs[0].rect.max.y);
    // at(1) selects the second of the equal matches, counting from zero.
    EXPECT_EQ(h.ui.find("▶ Run", Where(WidgetKind::Button).at(1))->rect, runs[1].rect);
    EXPECT_EQ(h.ui.find("▶ Run", WidgetKind::Label), nullptr);

    // Without a window name, labels() lists only the main panel's heading and label texts; buttons
    // and the floating window's label are left out.
    EXPECT_EQ(h.ui.labels(), (std::vector<std::string>{"📄 Heading", "A label"}));
    EXPECT_EQ(h.ui.labels("Floating"), (std::vector<std::string>{"A label"}));
    EXPECT_EQ(h.ui.find("A label", Where().in("Floating"))->window, "Floating");
    // The main panel, with its empty name, is not listed among the windows.
    EXPECT_EQ(h.ui.windows(), (std::vector<std::string>{"Floating"}));
}

// The toolkit would hide what follows "##" in a label; a file name may hold it.
TEST(Facade, TextsWithHashMarksAreShownWhole) {
    Harness h([] {
        label("report");
        label("report##1.pdf");
        button("x");
        button("x##y");
    });
    // Width shows whether the part after "##" was drawn: if it were hidden, both texts would
    // measure the same.
    EXPECT_GT(h.ui.find("report##1.pdf")->rect.width(), h.ui.find("report")->rect.width() + 20);
    EXPECT_GT(h.ui.find("x##y")->rect.width(), h.ui.find("x")->rect.width() + 10);
}

TEST(Facade, ButtonReportsOneClickAndADisabledOneNone) {
    int enabled_clicks = 0;
    int disabled_clicks = 0;
    Harness h([&] {
        if (button("Enabled")) ++enabled_clicks;
        if (button("Disabled", false)) ++disabled_clicks;
    });
    EXPECT_TRUE(h.ui.click("Enabled"));
    EXPECT_EQ(enabled_clicks, 1);
    // click reports success for the disabled button too; only the counter shows that the facade
    // reported no click.
    EXPECT_TRUE(h.ui.click("Disabled"));
    EXPECT_EQ(disabled_clicks, 0);
    EXPECT_FALSE(h.ui.find("Disabled")->enabled);
    EXPECT_TRUE(h.ui.find("Enabled")->enabled);

    // Pressing on the button and releasing elsewhere is no click.
    h.ui.move_to(h.ui.find("Enabled")->rect.centre());
    // This frame puts the pointer over the button before the press arrives.
    h.ui.frame();
    h.ui.press();
    h.ui.move_to({800, 650});
    h.ui.release();
    EXPECT_EQ(enabled_clicks, 1);
}

TEST(Facade, WidgetsKeepTheirIdentityWhenOthersAppearBeforeThem) {
    bool extra = false;
    int clicks = 0;
    Harness h([&] {
        if (extra) button("Other");
        if (button("Target")) ++clicks;
    });
    // Press while "Target" is the first button, release after another appeared above it.
    const Vec2 at = h.ui.find("Target")->rect.centre();
    h.ui.move_to(at);
    h.ui.frame();
    h.ui.press();
    // From the next frame "Other" is drawn above and pushes "Target" down. The press and release
    // still make one click only if Target keeps its identity by text, not by its place in the
    // drawing order.
    extra = true;
    h.ui.frame();
    // The release goes where Target lies now, looked up again after the shift.
    h.ui.move_to(h.ui.find("Target")->rect.centre());
    h.ui.release();
    EXPECT_EQ(clicks, 1);
}

TEST(Facade, HoverTextShowsOnlyWhileThePointerRestsOnItsWidget) {
    Harness h([] {
        button("ℹ");
        hover_text("About");
        button("Elsewhere");
    });
    const WidgetRecord* tip = h.ui.find("About", WidgetKind::HoverText);
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->hovered);
    // A hover text takes the rect of the widget drawn just before it, which is how it belongs to
    // the "ℹ" button.
    EXPECT_EQ(tip->rect, h.ui.find("ℹ")->rect);
    h.ui.hover("ℹ");
    EXPECT_TRUE(h.ui.find("About", WidgetKind::HoverText)->hovered);
    h.ui.hover("Elsewhere");
    EXPECT_FALSE(h.ui.find("About", WidgetKind::HoverText)->hovered);
}

TEST(Facade, BoundSelectablesAndRadioButtonsSetTheirValue) {
    enum class Pick { A, B, C };
    Pick tab = Pick::A;
    Pick radio_choice = Pick::A;
    Harness h([&] {
        horizontal([&] {
            // Clicking sets tab to this entry's value, and the entry shows as selected while tab
            // equals it.
            selectable_value(tab, Pick::A, "Tab A");
            selectable_value(tab, Pick::B, "Tab B");
        });
        radio_value(radio_choice, Pick::A, "Radio A");
        radio_value(radio_choice, Pick::C, "Radio C");
    });
    EXPECT_TRUE(h.ui.find("Tab A")->selected);
    EXPECT_FALSE(h.ui.find("Tab B")->selected);
    h.ui.click("Tab B");
    EXPECT_EQ(tab, Pick::B);
    h.ui.click("Tab B");  // clicking the selected one changes nothing
    EXPECT_EQ(tab, Pick::B);
    h.ui.click("Radio C");
    EXPECT_EQ(radio_choice, Pick::C);
    // One more frame so that the records show the values the clicks set.
    h.ui.frame();
    EXPECT_TRUE(h.ui.find("Tab B")->selected);
    EXPECT_FALSE(h.ui.find("Radio A")->selected);
    EXPECT_TRUE(h.ui.find("Radio C")->selected);
    EXPECT_EQ(h.ui.find("Radio C")->kind, WidgetKind::RadioButton);
}

TEST(Facade, ComboListsItsEntriesWhileOpenAndAClickedEntryClosesIt) {
    int value = 1;
    Harness h([&] {
        // The id stays fixed while the preview text follows the value, so the combo stays the same
        // widget when its preview changes from "One" to "Two".
        combo("fixed_id", value == 1 ? "One" : "Two", [&] {
            selectable_value(value, 1, "One");
            selectable_value(value, 2, "Two");
        });
    });
    // While closed, the combo draws none of its entries, only the preview.
    EXPECT_EQ(h.ui.find("Two"), nullptr);
    // The kind filter picks the combo's preview rather than an entry with the same text.
    ASSERT_TRUE(h.ui.click("One", WidgetKind::Combo));
    h.ui.frame();
    ASSERT_NE(h.ui.find("Two", WidgetKind::Selectable), nullptr);
    EXPECT_TRUE(h.ui.find("One", WidgetKind::Selectable)->selected);
    h.ui.click("Two", WidgetKind::Selectable);
    EXPECT_EQ(value, 2);
    // Two frames let the popup close and the preview show the new value.
    h.ui.frame(2);
    // With the popup closed and the preview now "Two", no widget reads "One" any more.
    EXPECT_EQ(h.ui.find("One"), nullptr);
    EXPECT_NE(h.ui.find("Two", WidgetKind::Combo), nullptr);
}

TEST(Facade, OpenComboShowsALongListWithoutScrolling) {
    int value = 0;
    Harness h([&] {
        combo("long", std::to_string(value), [&] {
            for (int i = 0; i < 12; ++i) selectable_value(value, i, "Entry " + std::to_string(i));
        });
    });
    ASSERT_TRUE(h.ui.click("0", WidgetKind::Combo));
    h.ui.frame();
    // All twelve entries must be in view at once, down to "Entry 11", which is then clicked.
    for (int i = 0; i < 12; ++i) {
        const auto* entry = h.ui.find("Entry " + std::to_string(i), WidgetKind::Selectable);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_TRUE(entry->visible) << i;
    }
    ASSERT_TRUE(h.ui.click("Entry 11", WidgetKind::Selectable));
    EXPECT_EQ(value, 11);
}

TEST(Facade, HyperlinkHandsItsAddressToTheLinkOpener) {
    Harness h([] { hyperlink("Donate", "https://example.org/donate"); });
    // Drawing alone opens nothing; only the click passes the address on.
    EXPECT_TRUE(h.links.opened.empty());
    h.ui.click("Donate");
    EXPECT_EQ(h.links.opened, (std::vector<std::string>{"https://example.org/donate"}));
}

TEST(Facade, DroppedFilesAreThereForTheFrameTheyArriveIn) {
    std::vector<std::vector<std::filesystem::path>> seen;
    Harness h([&] {
        const auto drops = dropped_files();
        seen.emplace_back(drops.begin(), drops.end());
    });
    // The Harness frames have already added empty entries; clearing leaves only the frames that
    // follow the drop.
    seen.clear();
    h.ui.drop({"/in/a.pdf", "/in/b.txt"});
    h.ui.frame(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::filesystem::path>{"/in/a.pdf", "/in/b.txt"}));
    // The next frame sees no files, so a drop is reported in one frame only.
    EXPECT_TRUE(seen[1].empty());
}

TEST(Facade, RowsPlaceSideBySideAndRightToLeftFromTheRightEdge) {
    Harness h([] {
        horizontal([] {
            heading("Title");
            right_to_left([] {
                button("first");
                button("second");
                button("third");
            });
        });
        label("below");
    });
    const Rect title = h.ui.find("Title")->rect;
    const Rect first = h.ui.find("first")->rect;
    const Rect second = h.ui.find("second")->rect;
    const Rect third = h.ui.find("third")->rect;
    // The main panel is the window record with empty text.
    const Rect panel = h.ui.find("", WidgetKind::Window)->rect;
    EXPECT_NEAR(first.max.x, panel.max.x - 8, 1.0f);  // the panel's margin
    EXPECT_LT(second.max.x, first.min.x);
    EXPECT_LT(third.max.x, second.min.x);
    // right_to_left puts "first" at the right edge and each later button to the left of the one
    // before. All three stay right of the title in the same row.
    EXPECT_GT(third.min.x, title.max.x);
    // Vertically centred in the row.
    EXPECT_NEAR(first.centre().y, title.centre().y, 1.0f);
    // The next line starts below the taller of the row's widgets.
    EXPECT_GT(h.ui.find("below")->rect.min.y, std::max(title.max.y, first.max.y));
}

TEST(Facade, CentredColumnCentresEachWidget) {
    Harness h([] {
        centred_column([] {
            label("short");
            button("a somewhat longer button");
        });
    });
    const Rect panel = h.ui.find("", WidgetKind::Window)->rect;
    for (const char* text : {"short", "a somewhat longer button"}) {
        // Each widget is centred on the panel within a pixel, whatever its width.
        EXPECT_NEAR(h.ui.find(text)->rect.centre().x, panel.centre().x, 1.0f) << text;
    }
}

TEST(Facade, FramedGroupHasItsMarginAndMinimumSize) {
    Harness h([] {
        framed_group([] {
            min_size(500, 300);
            label("inside");
        });
        framed_group([] { label("small"); });
        label("after");
    });
    // Records come in drawing order, so groups[0] is the group with the minimum size.
    const auto groups = h.ui.of_kind(WidgetKind::FramedGroup);
    ASSERT_EQ(groups.size(), 2u);
    const Rect inside = h.ui.find("inside")->rect;
    // The margin is 6 on every side: the label starts 6 right of and 6 below the frame, and a 500
    // by 300 minimum gives a 512 by 312 frame.
    EXPECT_EQ(inside.min.x - groups[0].rect.min.x, 6.0f);
    EXPECT_EQ(inside.min.y - groups[0].rect.min.y, 6.0f);
    EXPECT_EQ(groups[0].rect.width(), 500.0f + 12.0f);
    EXPECT_EQ(groups[0].rect.height(), 300.0f + 12.0f);
    const Rect small = h.ui.find("small")->rect;
    // Without a minimum, the group shrinks to its content, so its right edge lies just 6 past the
    // label.
    EXPECT_EQ(groups[1].rect.max.x, small.max.x + 6.0f);
    EXPECT_GT(h.ui.find("after")->rect.min.y, groups[1].rect.max.y);
}

TEST(Facade, SpaceAndSeparatorTakeTheirRoom) {
    Harness h([] {
        label("one");
        label("two");
        space(20);
        label("three");
        separator();
        label("four");
    });
    // step is the usual distance between two label tops; space(20) adds exactly 20 to it.
    const float step = h.ui.find("two")->rect.min.y - h.ui.find("one")->rect.min.y;
    EXPECT_EQ(h.ui.find("three")->rect.min.y - h.ui.find("two")->rect.min.y, step + 20.0f);
    const auto separators = h.ui.of_kind(WidgetKind::Separator);
    ASSERT_EQ(separators.size(), 1u);
    // The separator takes a row 6 high between the labels around it.
    EXPECT_EQ(separators[0].rect.height(), 6.0f);
    EXPECT_GT(separators[0].rect.min.y, h.ui.find("three")->rect.max.y);
    EXPECT_GT(h.ui.find("four")->rect.min.y, separators[0].rect.max.y);
}

TEST(Facade, ScrollAreaShrinksToItsContentAndStopsAtItsMaximum) {
    int rows = 2;
    Harness h([&] {
        scroll_area(250, [&] {
            for (int i = 0; i < rows; ++i) label("row " + std::to_string(i));
        });
        button("below");
    });
    auto area = h.ui.of_kind(WidgetKind::ScrollArea).at(0).rect;
    const Rect last = h.ui.find("row 1")->rect;
    // With two rows the area is shorter than its 250 maximum but still holds the last row.
    EXPECT_LT(area.height(), 250.0f);
    EXPECT_GE(area.max.y, last.max.y);
    EXPECT_GT(h.ui.find("below")->rect.min.y, area.max.y);

    // Forty rows need more than 250, and two frames let the area settle at its maximum.
    rows = 40;
    h.ui.frame(2);
    area = h.ui.of_kind(WidgetKind::ScrollArea).at(0).rect;
    EXPECT_EQ(area.height(), 250.0f);
    EXPECT_GT(h.ui.find("below")->rect.min.y, area.max.y);
    EXPECT_TRUE(h.ui.find("row 0")->visible);
    EXPECT_FALSE(h.ui.find("row 39")->visible);  // laid out, scrolled out of sight
}

TEST(Facade, GridPlacesCellsInColumnsAndRowsWithItsSpacing) {
    Harness h([] {
        grid("pages", 6, {10, 10}, [] {
            // end_row after every sixth cell splits the 13 cells into rows of 6, 6 and 1.
            for (int p = 1; p <= 13; ++p) {
                cell({60, 80}, Sense::Click);
                if (p % 6 == 0) end_row();
            }
        });
    });
    std::vector<Rect> cells;
    for (const auto& w : h.ui.of_kind(WidgetKind::Cell)) cells.push_back(w.rect);
    ASSERT_EQ(cells.size(), 13u);
    for (const Rect& r : cells) {
        EXPECT_EQ(r.width(), 60.0f);
        EXPECT_EQ(r.height(), 80.0f);
    }
    // Spacing {10, 10} leaves 10 between neighbours and between rows. Cell 6 starts the second row
    // and cell 12 the third, both in the first column.
    EXPECT_EQ(cells[1].min.x - cells[0].max.x, 10.0f);
    EXPECT_EQ(cells[5].min.y, cells[0].min.y);
    EXPECT_EQ(cells[6].min.x, cells[0].min.x);
    EXPECT_EQ(cells[6].min.y - cells[0].max.y, 10.0f);
    EXPECT_EQ(cells[12].min.x, cells[0].min.x);
    EXPECT_EQ(cells[12].min.y - cells[6].max.y, 10.0f);
    EXPECT_NE(h.ui.find("pages", WidgetKind::Grid), nullptr);
}

// A long grid draws only the rows that show in its scroll area, each cell placed by its index
// as the whole grid would place it; the grid takes the room of all its rows.
TEST(Facade, CellGridDrawsTheRowsInViewWhereverTheAreaIsScrolled) {
    // 10,000 cells make a grid far taller than the 250-high area, so only a few rows can be drawn
    // at once.
    constexpr std::uint64_t count = 10'000;
    std::vector<std::uint64_t> drawn;
    std::vector<std::uint64_t> clicked;
    Harness h([&] {
        drawn.clear();
        scroll_area(250, [&] {
            cell_grid("pages", count, 6, {60, 80}, {10, 10}, [&](std::uint64_t i) {
                drawn.push_back(i);
                if (cell({60, 80}, Sense::Click).clicked) clicked.push_back(i);
            });
        });
        button("below");
    });
    const Rect area = h.ui.of_kind(WidgetKind::ScrollArea).at(0).rect;
    const WidgetRecord* grid_record = h.ui.find("pages", WidgetKind::Grid);
    ASSERT_NE(grid_record, nullptr);
    // Six columns of 60 with five gaps of 10 make 410.
    EXPECT_EQ(grid_record->rect.width(), 6 * 60 + 5 * 10);
    // 10,000 cells in rows of six make 1667 rows, the last holding 4 cells. Each row steps 80 +
    // 10, less the gap after the last row: 1667 × 90 − 10 = 150020.
    EXPECT_EQ(grid_record->rect.height(), 1667 * 90 - 10);
    EXPECT_GT(h.ui.find("below")->rect.min.y, area.max.y);

    // What is drawn: whole rows, in order, each overlapping the area; the rows just outside don't.
    const auto check_drawn = [&](const char* where) {
        ASSERT_FALSE(drawn.empty()) << where;
        const std::uint64_t first = drawn.front();
        // The first drawn index is a multiple of six, so drawing starts at the beginning of a row.
        EXPECT_EQ(first % 6, 0u) << where;
        const Vec2 origin = h.ui.find("pages", WidgetKind::Grid)->rect.min;
        for (std::size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k], first + k) << where;
        const auto cells = h.ui.of_kind(WidgetKind::Cell);
        ASSERT_EQ(cells.size(), drawn.size()) << where;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const std::uint64_t i = drawn[k];
            EXPECT_TRUE(cells[k].visible) << where << " cell " << i;
            // A cell's place comes from its index alone: column i % 6 steps 70 (60 + 10) and row i
            // / 6 steps 90. Index 13, for example, lies 70 right of and 180 below the grid's
            // origin.
            EXPECT_EQ(cells[k].rect.min.x, origin.x + static_cast<float>(i % 6) * 70) << where;
            EXPECT_EQ(cells[k].rect.min.y - origin.y, static_cast<float>(i / 6) * 90) << where;
        }
        // These are the tops of the rows just before the first drawn row and just after the last.
        // The row above must end (top + 80) at or above the area's top, and the row below must
        // start at or below its bottom.
        const float above = cells.front().rect.min.y - 90;
        const float below = cells.back().rect.min.y + 90;
        if (first > 0) {
            EXPECT_LE(above + 80, area.min.y) << where;
        }
        if (drawn.back() + 1 < count) {
            EXPECT_GE(below, area.max.y) << where;
        }
        // However long the grid is, the drawing stays within five rows of six cells.
        EXPECT_LE(drawn.size(), 5u * 6) << where;
    };
    check_drawn("at the top");
    EXPECT_EQ(drawn.front(), 0u);

    // Scrolled into the middle and to the end, a cell there answers a click as itself.
    for (const float notches : {-400.0f, -1e6f}) {
        test::wheel(h.ui, area.centre(), notches);
        h.ui.frame();
        check_drawn(notches > -1000 ? "in the middle" : "at the end");
        EXPECT_GT(drawn.front(), 0u);
        clicked.clear();
        // find_cell counts records in drawing order, so record 7 is the cell with index drawn[7].
        const std::optional<WidgetRecord> target = h.ui.find_cell(7);
        ASSERT_TRUE(target);
        const std::uint64_t index = drawn[7];
        h.ui.click_at(target->rect.centre());
        EXPECT_EQ(clicked, std::vector<std::uint64_t>{index});
    }
    EXPECT_EQ(drawn.back(), count - 1);
}

// The cell a drag began on is drawn while the drag lasts, so that its end is seen after the
// area has scrolled it out of view.
TEST(Facade, CellGridKeepsTheDraggedCellUntilTheDragEnds) {
    std::vector<std::uint64_t> ended;
    std::vector<std::uint64_t> drawn;
    Harness h([&] {
        drawn.clear();
        scroll_area(250, [&] {
            // 600 cells make 100 rows; the drag starts on index 1 in the first row.
            cell_grid("pages", 600, 6, {60, 80}, {10, 10}, [&](std::uint64_t i) {
                drawn.push_back(i);
                if (cell({60, 80}, Sense::Drag).drag_ended) ended.push_back(i);
            });
        });
    });
    h.ui.move_to(h.ui.find_cell(1)->rect.centre());
    h.ui.frame();
    h.ui.press();
    for (int i = 0; i < 4; ++i) {
        // The wheel is set directly on the toolkit's input, so the driver's context must be
        // current first. Four frames at -20 scroll the first row away while the button stays down.
        ImGui::SetCurrentContext(h.ui.context());
        ImGui::GetIO().MouseWheel = -20;
        h.ui.frame();
    }
    ASSERT_GT(drawn.size(), 1u);
    EXPECT_EQ(drawn.front(), 1u) << "the held cell first, then the rows in view";
    EXPECT_GT(drawn[1], 6u);
    // Record 0 is now the held cell 1, out of sight; record 1 is the first cell of the rows in
    // view.
    EXPECT_FALSE(h.ui.find_cell(0)->visible);
    EXPECT_TRUE(h.ui.find_cell(1)->visible);
    h.ui.release();
    // The release is still reported by the held cell, though it is out of view.
    EXPECT_EQ(ended, std::vector<std::uint64_t>{1});
    h.ui.frame();
    EXPECT_GT(drawn.front(), 6u) << "after the drag, only the rows in view";
    EXPECT_TRUE(h.ui.find_cell(0)->visible);
}

TEST(Facade, CollapsingSectionStartsClosedAndIsKnownByItsTitle) {
    std::string title = "📄 Section";
    bool before = false;
    Harness h([&] {
        if (before) label("pushes the section down");
        collapsing(title, [] { label("1. step\n2. step"); });
    });
    EXPECT_EQ(h.ui.find("1. step\n2. step"), nullptr);
    // On a collapsing header, selected tells whether the section is open.
    EXPECT_FALSE(h.ui.find(title)->selected);
    h.ui.click(title);
    h.ui.frame();
    ASSERT_NE(h.ui.find("1. step\n2. step"), nullptr);
    EXPECT_TRUE(h.ui.find(title)->selected);
    // The body is indented to the right of the header.
    EXPECT_GT(h.ui.find("1. step\n2. step")->rect.min.x, h.ui.find(title)->rect.min.x);

    before = true;  // another place, the same title: still open
    h.ui.frame();
    EXPECT_NE(h.ui.find("1. step\n2. step"), nullptr);
    title = "📄 Abschnitt";  // another title: a section of its own, closed
    h.ui.frame();
    EXPECT_EQ(h.ui.find("1. step\n2. step"), nullptr);
    // Back under its first title the section is open again, so its open state follows the title,
    // not its place.
    title = "📄 Section";
    h.ui.frame();
    EXPECT_NE(h.ui.find("1. step\n2. step"), nullptr);
}

TEST(Facade, ClickCellsReportClicks) {
    std::vector<int> clicked;
    Harness h([&] {
        for (int i = 0; i < 3; ++i) {
            if (cell({60, 80}, Sense::Click).clicked) clicked.push_back(i);
        }
    });
    // click_at presses and releases at a point, with no widget text to look up.
    h.ui.click_at(h.ui.find_cell(1)->rect.centre());
    EXPECT_EQ(clicked, (std::vector<int>{1}));
}

TEST(Facade, DragCellsReportStartOverAndEnd) {
    struct Report {
        int frame;
        int cell;
        std::string what;
    };
    std::vector<Report> reports;
    int frame = 0;
    Harness h([&] {
        ++frame;
        horizontal([&] {
            for (int i = 0; i < 3; ++i) {
                const CellResponse r = cell({60, 80}, Sense::Drag);
                if (r.drag_started) reports.push_back({frame, i, "started"});
                if (r.drag_ended) reports.push_back({frame, i, "ended"});
                if (r.pointer_over) reports.push_back({frame, i, "over"});
                if (r.clicked) reports.push_back({frame, i, "clicked"});
            }
        });
    });
    const Vec2 c0 = h.ui.find_cell(0)->rect.centre();
    const Vec2 c2 = h.ui.find_cell(2)->rect.centre();
    reports.clear();
    // frame counts drawing passes; the drag's first frame is the one after the counter's current
    // value.
    const int first = frame + 1;
    h.ui.drag(c0, {c2});  // hover, press, move over cell 2, release
    auto has = [&](int f, int c, const std::string& what) {
        for (const auto& r : reports) {
            if (r.frame == f && r.cell == c && r.what == what) return true;
        }
        return false;
    };
    // Over four frames: hover over cell 0, the press starts the drag there, the move reports
    // "over" for cell 2 and not for cell 0, and the release ends the drag on cell 0, where it
    // began.
    EXPECT_TRUE(has(first, 0, "over"));
    EXPECT_TRUE(has(first + 1, 0, "started"));
    EXPECT_TRUE(has(first + 2, 2, "over"));   // over another cell while dragging
    EXPECT_FALSE(has(first + 2, 0, "over"));
    EXPECT_TRUE(has(first + 3, 0, "ended"));  // the drag's own cell ends it
    EXPECT_FALSE(has(first + 3, 2, "ended"));
    // A press and release on different cells is a drag, never a click.
    for (const auto& r : reports) EXPECT_NE(r.what, "clicked");
}

TEST(Facade, PaintedShapesAndCentredTextAreRecordedWithTheirColours) {
    Harness h([] {
        const CellResponse r = cell({60, 80}, Sense::Click);
        // The painters take the cell's rect, so the fill's record can be compared with the cell
        // itself.
        fill_rounded_rect(r.rect, 4, {231, 170, 170, 255});
        outline_rounded_rect(r.rect, 4, 1, {0, 0, 0, 255});
        centred_text(r.rect.centre(), "12", 14, {0, 0, 0, 255});
        centred_text({r.rect.centre().x, r.rect.centre().y + 20}, "File 1", 10, {0, 0, 0, 255});
    });
    const Rect cell_rect = h.ui.find_cell(0)->rect;
    const auto fills = h.ui.of_kind(WidgetKind::FilledRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, cell_rect);
    EXPECT_EQ(fills[0].colour, (Colour{231, 170, 170, 255}));
    const WidgetRecord* number = h.ui.find("12", WidgetKind::PaintedText);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->font_size, 14.0f);
    EXPECT_NEAR(number->rect.centre().x, cell_rect.centre().x, 1.0f);
    EXPECT_NEAR(number->rect.centre().y, cell_rect.centre().y, 1.0f);
    const WidgetRecord* file = h.ui.find("File 1", WidgetKind::PaintedText);
    ASSERT_NE(file, nullptr);
    EXPECT_NEAR(file->rect.centre().y, cell_rect.centre().y + 20, 1.0f);
    // At size 10 the text box is shorter than at size 14.
    EXPECT_LT(file->rect.height(), number->rect.height());
}

}  // namespace
}  // namespace trovik::ui
