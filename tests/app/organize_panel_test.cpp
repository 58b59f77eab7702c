// The Organize panel: page cells dragged into a new order and the reordered copy saved, used
// through the window as a person would.
#include "app/organize/organize_panel.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/app_harness.hpp"
#include "app/panel_cells.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using ui::WidgetKind;
using Order = std::vector<std::uint64_t>;

const UiTexts& en() { return ui_texts(Language::English); }

struct OrganizeApp : AppHarness {
    explicit OrganizeApp(Language language = Language::English) : AppHarness(Mode::Organize, language) {}
    ui::Vec2 centre_of_cell(std::size_t k) {
        auto cell = ui.find_cell(k);
        EXPECT_TRUE(cell) << "no cell " << k;
        return cell ? cell->rect.centre() : ui::Vec2{-1000, -1000};
    }
    // Number painted on each cell, and which cells are light blue.
    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        for (std::size_t k = 0; k < cell_count(ui); ++k) {
            const auto look = test::cell_look(ui, k);
            out.push_back(look && !look->texts.empty() ? look->texts[0].text : "");
        }
        return out;
    }
    std::vector<std::size_t> blue_cells() {
        std::vector<std::size_t> out;
        for (std::size_t k = 0; k < cell_count(ui); ++k) {
            const auto look = test::cell_look(ui, k);
            if (look && look->fill == dragged_blue) out.push_back(k);
            else EXPECT_EQ(look->fill, page_white) << k;
        }
        return out;
    }
    void save_to(std::optional<std::filesystem::path> path) {
        dialogs.answer_save_file(path);
        ASSERT_TRUE(ui.click(texts().organize_save_button, WidgetKind::Button));
    }
};

std::vector<std::string> page_texts(const std::filesystem::path& pdf) {
    std::vector<std::string> out;
    const int count = test::poppler_page_count(pdf);
    for (int page = 1; page <= count; ++page) {
        std::string text = test::poppler_text(pdf, page, page);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' ')) text.pop_back();
        out.push_back(text);
    }
    return out;
}

TEST(MovePage, MovesTheEntryAndTheDragFollowsIt) {
    struct Case {
        const char* what;
        Order before;
        std::optional<PageMove> move;
        Order after;
        std::optional<std::uint64_t> dragged_after;  // dragged_index was 9 before
    };
    const Case cases[] = {
        {"forward", {1, 2, 3, 4, 5}, PageMove{0, 2}, {2, 3, 1, 4, 5}, 2},
        {"backward to the front", {1, 2, 3, 4, 5}, PageMove{4, 0}, {5, 1, 2, 3, 4}, 0},
        {"neighbours", {1, 2, 3}, PageMove{1, 2}, {1, 3, 2}, 2},
        {"no move", {1, 2, 3}, std::nullopt, {1, 2, 3}, 9},
        {"from outside the order", {1, 2, 3}, PageMove{3, 0}, {1, 2, 3}, 9},
        {"to outside the order", {1, 2, 3}, PageMove{0, 3}, {1, 2, 3}, 9},
        {"empty order", {}, PageMove{0, 0}, {}, 9},
    };
    for (const Case& c : cases) {
        Order order = c.before;
        std::optional<std::uint64_t> dragged = 9;
        move_page(order, dragged, c.move);
        EXPECT_EQ(order, c.after) << c.what;
        EXPECT_EQ(dragged, c.dragged_after) << c.what;
    }
    // A drag that ended in the frame of the move leaves nothing to follow.
    Order order{1, 2, 3};
    std::optional<std::uint64_t> ended;
    move_page(order, ended, PageMove{0, 1});
    EXPECT_EQ(order, (Order{2, 1, 3}));
    EXPECT_FALSE(ended);
}

TEST(OrganizePanel, OpenShowsTheFileHintAndOneWhiteCellPerPage) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "seven.pdf", 7);
    OrganizeApp app;
    app.open(dir / "seven.pdf");

    ASSERT_EQ(app.dialogs.calls().size(), 1u);
    ASSERT_TRUE(app.dialogs.calls()[0].filter);
    EXPECT_EQ(app.dialogs.calls()[0].filter->name, "PDF");
    EXPECT_EQ(app.dialogs.calls()[0].filter->extensions, std::vector<std::string>{"pdf"});
    EXPECT_EQ(app.state.page_order, (Order{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(app.state.organize_status, "Loaded: 7 pages");
    const std::vector<std::string> expected = {std::string(en().organize_heading), std::string(en().organize_description),
                                               "📄 seven.pdf", std::string(en().drag_pages_hint), "Loaded: 7 pages"};
    EXPECT_EQ(app.labels_after(en().tab_create, WidgetKind::Selectable), expected);

    EXPECT_EQ(test::cells_per_row(app.ui), (std::vector<std::size_t>{6, 1}));
    EXPECT_EQ(app.numbers(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(app.blue_cells().empty());
    const auto first = test::cell_look(app.ui, 0);
    const auto second = test::cell_look(app.ui, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->rect.width(), 60);
    EXPECT_EQ(first->rect.height(), 80);
    EXPECT_EQ(second->rect.min.x - first->rect.max.x, 10);
    EXPECT_EQ(test::cell_look(app.ui, 6)->rect.min.y - first->rect.max.y, 10);
    EXPECT_EQ(first->outline, (ui::Colour{0, 0, 0, 255}));
    EXPECT_EQ(first->texts[0].font_size, 14);
    EXPECT_EQ(first->texts[0].centre.y, first->rect.centre().y);
    EXPECT_NE(app.ui.find(std::string(organize_grid_id), WidgetKind::Grid), nullptr);
    EXPECT_NE(organize_grid_id, "split_page_grid");
    // The save button stands below the grid's area.
    const auto areas = app.ui.of_kind(WidgetKind::ScrollArea, "");
    ASSERT_EQ(areas.size(), 2u);  // the grid's, then the arm's
    EXPECT_GT(app.get(en().organize_save_button, WidgetKind::Button).rect.min.y, areas[0].rect.max.y + 20);
}

TEST(OrganizePanel, DraggedPageFollowsThePointerCellByCellAndIsBlueUntilReleased) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "five.pdf", 5);
    OrganizeApp app;
    app.open(dir / "five.pdf");

    app.ui.move_to(app.centre_of_cell(0));
    app.ui.frame();
    app.ui.press();
    EXPECT_EQ(app.state.dragged_index, std::optional<std::uint64_t>{0});
    app.ui.move_to(app.centre_of_cell(1));
    app.ui.frame();
    EXPECT_EQ(app.state.page_order, (Order{2, 1, 3, 4, 5}));
    app.ui.frame();  // the move shows from the next frame
    EXPECT_EQ(app.numbers(), (std::vector<std::string>{"2", "1", "3", "4", "5"}));
    EXPECT_EQ(app.blue_cells(), std::vector<std::size_t>{1});
    app.ui.move_to(app.centre_of_cell(2));
    app.ui.frame();
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 1, 4, 5}));
    app.ui.frame();
    EXPECT_EQ(app.blue_cells(), std::vector<std::size_t>{2});
    app.ui.release();
    EXPECT_FALSE(app.state.dragged_index);
    app.ui.frame();
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 1, 4, 5}));
    EXPECT_EQ(app.numbers(), (std::vector<std::string>{"2", "3", "1", "4", "5"}));
    EXPECT_TRUE(app.blue_cells().empty());

    // The pointer passing over cells afterwards, with the button up, moves nothing.
    app.ui.move_to(app.centre_of_cell(4));
    app.ui.frame();
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 1, 4, 5}));
}

TEST(OrganizePanel, DragsBackwardAndPressesWithoutMoving) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "five.pdf", 5);
    OrganizeApp app;
    app.open(dir / "five.pdf");
    app.ui.drag(app.centre_of_cell(4), {app.centre_of_cell(0)});
    EXPECT_EQ(app.state.page_order, (Order{5, 1, 2, 3, 4}));
    EXPECT_FALSE(app.state.dragged_index);

    // Pressed and released on one cell: nothing moves, nothing stays marked.
    app.ui.frame();
    app.ui.drag(app.centre_of_cell(2), {});
    EXPECT_EQ(app.state.page_order, (Order{5, 1, 2, 3, 4}));
    EXPECT_FALSE(app.state.dragged_index);
    // A press that moves within its own cell only.
    const ui::Vec2 centre = app.centre_of_cell(3);
    app.ui.drag(centre, {{centre.x + 10, centre.y + 20}});
    EXPECT_EQ(app.state.page_order, (Order{5, 1, 2, 3, 4}));
    app.ui.frame();
    EXPECT_TRUE(app.blue_cells().empty());
}

// The button may come up over a cell the pointer has only just reached. The page lands there,
// and the drag is over: no cell stays marked and no page follows the pointer afterwards.
TEST(OrganizePanel, ReleaseOverANewCellEndsTheDrag) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "five.pdf", 5);
    OrganizeApp app;
    app.open(dir / "five.pdf");
    const ui::Vec2 first = app.centre_of_cell(0);
    const ui::Vec2 second = app.centre_of_cell(1);
    const ui::Vec2 last = app.centre_of_cell(4);
    app.ui.move_to(last);
    app.ui.frame();
    app.ui.press();
    app.ui.move_to(first);
    app.ui.frame();
    ASSERT_EQ(app.state.page_order, (Order{5, 1, 2, 3, 4}));
    app.ui.move_to(second);
    app.ui.release();
    EXPECT_EQ(app.state.page_order, (Order{1, 5, 2, 3, 4}));
    EXPECT_FALSE(app.state.dragged_index);
    app.ui.frame();
    EXPECT_TRUE(app.blue_cells().empty());
    for (std::size_t k : {3u, 0u, 2u}) {
        app.ui.move_to(app.centre_of_cell(k));
        app.ui.frame();
    }
    EXPECT_EQ(app.state.page_order, (Order{1, 5, 2, 3, 4}));
}

TEST(OrganizePanel, SavesTheCopyInTheNewOrder) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "five.pdf", 5);
    OrganizeApp app(Language::German);
    app.open(dir / "five.pdf");
    app.ui.drag(app.centre_of_cell(0), {app.centre_of_cell(1), app.centre_of_cell(2)});
    ASSERT_EQ(app.state.page_order, (Order{2, 3, 1, 4, 5}));
    app.ui.frame();

    const std::filesystem::path out = dir / "out.pdf";
    app.save_to(out);
    ASSERT_EQ(app.dialogs.calls().size(), 2u);
    test::expect_pdf_save_dialog(app.dialogs.calls()[1], "reordered.pdf");
    EXPECT_EQ(app.state.organize_status, "✅ PDF gespeichert: " + out.string());
    EXPECT_NE(app.ui.find(app.state.organize_status, WidgetKind::Label), nullptr) << "in the frame of the click";
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 1, 4, 5}));

    std::string why;
    EXPECT_TRUE(test::qpdf_check(out, &why)) << why;
    const std::vector<std::string> in_order = {"Page 2", "Page 3", "Page 1", "Page 4", "Page 5"};
    EXPECT_EQ(page_texts(out), in_order);
    // Saved again without a change: the same order.
    app.save_to(dir / "again.pdf");
    EXPECT_EQ(page_texts(dir / "again.pdf"), in_order);
    // The source is untouched.
    EXPECT_EQ(page_texts(dir / "five.pdf"), (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));

    // Cancelled: nothing changes.
    const StatusLine before = app.state.organize_status;
    app.save_to(std::nullopt);
    EXPECT_EQ(app.state.organize_status, before);

    // The source gone from disk: the operation's message.
    std::filesystem::remove(dir / "five.pdf");
    app.save_to(dir / "third.pdf");
    EXPECT_TRUE(app.state.organize_status.starts_with("❌ Fehler: Error loading PDF: ")) << app.state.organize_status;
    EXPECT_FALSE(std::filesystem::exists(dir / "third.pdf"));
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 1, 4, 5}));
}

// Saved over its own source, the file holds the order shown: the grid numbers its pages 1..n
// again, so that each later save writes exactly what the grid shows, however the path to the
// file is spelled (a folder's "..", a symbolic link).
TEST(OrganizePanel, SavingOverTheSourceStartsTheOrderAgainFromTheFile) {
    test::TempDir dir;
    const std::filesystem::path six = dir / "six.pdf";
    test::make_numbered_pdf(six, 6);
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_symlink(six, dir / "link.pdf");
    OrganizeApp app;
    app.open(six);
    const auto drag_first_behind_fourth = [&] {
        app.ui.drag(app.centre_of_cell(0), {app.centre_of_cell(1), app.centre_of_cell(2), app.centre_of_cell(3)});
        ASSERT_EQ(app.state.page_order, (Order{2, 3, 4, 1, 5, 6}));
        app.ui.frame();
    };
    const auto pages = [](std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int n : numbers) out.push_back(fmt::format("Page {}", n));
        return out;
    };

    drag_first_behind_fourth();
    app.save_to(six);
    EXPECT_EQ(app.state.organize_status, "✅ PDF gespeichert: " + six.string());
    EXPECT_EQ(page_texts(six), pages({2, 3, 4, 1, 5, 6}));
    EXPECT_EQ(app.state.page_order, (Order{1, 2, 3, 4, 5, 6}));
    app.ui.frame();
    EXPECT_EQ(app.numbers(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Saved again with no change, under another spelling of the same file: the order on disk stays.
    app.save_to(dir / "sub" / ".." / "six.pdf");
    EXPECT_EQ(page_texts(six), pages({2, 3, 4, 1, 5, 6}));
    EXPECT_EQ(app.state.page_order, (Order{1, 2, 3, 4, 5, 6}));

    // A further move is applied to the file as it now is, written through a link to it.
    app.ui.frame();
    drag_first_behind_fourth();
    app.save_to(dir / "link.pdf");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(page_texts(six), pages({3, 4, 1, 2, 5, 6}));
    EXPECT_EQ(app.state.page_order, (Order{1, 2, 3, 4, 5, 6}));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(six, &why)) << why;

    // A hard link replaced by the save no longer is the source, which keeps its pages and so
    // the order shown.
    std::filesystem::create_hard_link(six, dir / "hard.pdf");
    app.ui.frame();
    drag_first_behind_fourth();
    app.save_to(dir / "hard.pdf");
    EXPECT_EQ(page_texts(dir / "hard.pdf"), pages({4, 1, 2, 3, 5, 6}));
    EXPECT_EQ(page_texts(six), pages({3, 4, 1, 2, 5, 6}));
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 4, 1, 5, 6}));
}

TEST(OrganizePanel, OpeningAgainStartsTheOrderAfreshAndAFailedOpenKeepsIt) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "five.pdf", 5);
    test::make_numbered_pdf(dir / "three.pdf", 3);
    test::write_bytes(dir / "broken.pdf", "not a PDF at all");
    OrganizeApp app(Language::Russian);
    app.open(dir / "five.pdf");
    app.ui.drag(app.centre_of_cell(4), {app.centre_of_cell(0)});
    ASSERT_EQ(app.state.page_order, (Order{5, 1, 2, 3, 4}));
    app.ui.frame();

    app.open(dir / "broken.pdf");
    EXPECT_EQ(app.state.organize_file, dir / "five.pdf");
    EXPECT_EQ(app.state.page_order, (Order{5, 1, 2, 3, 4}));
    EXPECT_TRUE(app.state.organize_status.starts_with("Ошибка: Error loading PDF: ")) << app.state.organize_status;
    EXPECT_NE(app.ui.find(app.state.organize_status, WidgetKind::Label), nullptr);
    EXPECT_NE(app.ui.find("📄 five.pdf", WidgetKind::Label), nullptr);

    const StatusLine before = app.state.organize_status;
    app.dialogs.answer_pick_file(std::nullopt);
    ASSERT_TRUE(app.ui.click(app.texts().open_pdf_button, WidgetKind::Button));
    EXPECT_EQ(app.state.organize_status, before);

    app.open(dir / "three.pdf");
    EXPECT_EQ(app.state.organize_file, dir / "three.pdf");
    EXPECT_EQ(app.state.page_order, (Order{1, 2, 3}));
    EXPECT_EQ(app.state.organize_status, "Страницы: 3");
    EXPECT_EQ(app.numbers(), (std::vector<std::string>{"1", "2", "3"}));
}

// A drag index left from an order that has since been replaced by a shorter one points past
// its end: cells are drawn, the pointer over them moves nothing, nothing breaks.
TEST(OrganizePanel, StaleDragIndexBeyondTheOrderIsHarmless) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "three.pdf", 3);
    OrganizeApp app;
    app.open(dir / "three.pdf");
    app.state.dragged_index = 5;
    for (std::size_t k : {0u, 1u, 2u}) {
        app.ui.move_to(app.centre_of_cell(k));
        app.ui.frame();
    }
    EXPECT_EQ(app.state.page_order, (Order{1, 2, 3}));
    EXPECT_TRUE(app.blue_cells().empty());
    EXPECT_EQ(app.state.dragged_index, std::optional<std::uint64_t>{5});
    // A real drag takes over from it.
    app.ui.drag(app.centre_of_cell(0), {app.centre_of_cell(2)});
    EXPECT_EQ(app.state.page_order, (Order{2, 3, 1}));
    EXPECT_FALSE(app.state.dragged_index);
}

TEST(OrganizePanel, PagelessPdfHasNoCellsAndStillSaves) {
    test::TempDir dir;
    test::write_bytes(dir / "empty.pdf", test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                         "<< /Type /Pages /Kids [] /Count 0 >>"}));
    OrganizeApp app;
    app.open(dir / "empty.pdf");
    EXPECT_EQ(app.state.organize_status, "Loaded: 0 pages");
    EXPECT_EQ(cell_count(app.ui), 0u);
    app.save_to(dir / "out.pdf");
    EXPECT_EQ(app.state.organize_status, "✅ PDF gespeichert: " + (dir / "out.pdf").string());
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;
}

// A long document: the page is carried down while the wheel scrolls the grid, so the cell the
// drag began on leaves the view. Releasing the button there still ends the drag.
TEST(OrganizePanel, DragEndsWhenItsFirstCellHasScrolledOutOfView) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "long.pdf", 60);
    OrganizeApp app;
    app.open(dir / "long.pdf");
    app.ui.move_to(app.centre_of_cell(0));
    app.ui.frame();
    app.ui.press();
    app.ui.move_to(app.centre_of_cell(7));
    app.ui.frame();
    ASSERT_EQ(app.state.dragged_index, std::optional<std::uint64_t>{7});
    for (int i = 0; i < 5; ++i) {
        ImGui::SetCurrentContext(app.ui.context());
        ImGui::GetIO().MouseWheel = -3;  // the person scrolls on, the button still down
        app.ui.frame();
    }
    ASSERT_FALSE(app.ui.find_cell(0)->visible);
    ASSERT_TRUE(app.state.dragged_index);
    const std::uint64_t carried_to = *app.state.dragged_index;
    EXPECT_GT(carried_to, 7u) << "the page follows the pointer through the scrolled grid";
    EXPECT_EQ(app.state.page_order[carried_to], 1u);

    app.ui.release();
    EXPECT_FALSE(app.state.dragged_index);
    const Order after_release = app.state.page_order;
    for (std::size_t k = 0; k < cell_count(app.ui); ++k) {
        if (!app.ui.find_cell(k)->visible) continue;
        app.ui.move_to(app.centre_of_cell(k));
        app.ui.frame();
    }
    EXPECT_EQ(app.state.page_order, after_release) << "nothing follows the pointer after the release";
}

}  // namespace
}  // namespace trovik::app
