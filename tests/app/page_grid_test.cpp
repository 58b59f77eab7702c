// What the Split and Organize page grids share: a long document draws only the rows in view,
// and a newly loaded document shows its grid from the first row.
#include "app/page_grid.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_harness.hpp"
#include "app/organize/organize_panel.hpp"
#include "app/panel_cells.hpp"
#include "app/split/split_panel.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

using test::AppHarness;
using ui::WidgetKind;

// The page painted on the first cell drawn, 0 when no cell is drawn.
int first_drawn_page(const test::UiDriver& ui) {
    const auto look = test::cell_look(ui, 0);
    return look && !look->texts.empty() ? std::stoi(look->texts[0].text) : 0;
}

ui::Rect grid_area(const test::UiDriver& ui) { return ui.of_kind(WidgetKind::ScrollArea, "").at(0).rect; }

// Split and Organize alike, by the open button and by a drop: the grid of a file loaded while
// the previous file's grid was scrolled far down starts at page 1; a file that fails to load
// leaves the grid where it was.
TEST(PageGrids, ANewlyLoadedFileShowsItsGridFromTheFirstRow) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "first.pdf", 300);
    test::make_numbered_pdf(dir / "second.pdf", 1500);
    test::write_bytes(dir / "broken.pdf", "not a PDF at all");
    enum class Way { Open, Drop };
    struct Case {
        Mode mode;
        Way way;
    };
    for (const Case c : {Case{Mode::Split, Way::Open}, Case{Mode::Split, Way::Drop}, Case{Mode::Organize, Way::Open},
                         Case{Mode::Organize, Way::Drop}}) {
        const std::string what = std::string(c.mode == Mode::Split ? "split" : "organize") +
                                 (c.way == Way::Open ? " by the open button" : " by a drop");
        AppHarness app(c.mode, Language::English);
        const auto load = [&](const std::filesystem::path& path) {
            if (c.way == Way::Open) {
                app.dialogs.answer_pick_file(path);
                ASSERT_TRUE(app.ui.click(app.texts().open_pdf_button, WidgetKind::Button));
            } else {
                app.ui.drop({path});
                app.ui.frame();
            }
        };
        load(dir / "first.pdf");
        app.ui.frame(2);
        test::wheel(app.ui, grid_area(app.ui).centre(), -15);
        app.ui.frame();
        const int scrolled_to = first_drawn_page(app.ui);
        ASSERT_GT(scrolled_to, 6 * 12) << what << ": the grid scrolled down past row 12";

        load(dir / "broken.pdf");
        app.ui.frame();
        EXPECT_EQ(first_drawn_page(app.ui), scrolled_to) << what << ": a failed load moves nothing";

        load(dir / "second.pdf");
        EXPECT_EQ(first_drawn_page(app.ui), 1) << what << ": in the frame of the load";
        const ui::Rect area = grid_area(app.ui);
        EXPECT_EQ(app.get(std::string(c.mode == Mode::Split ? split_grid_id : organize_grid_id), WidgetKind::Grid)
                      .rect.min.y,
                  area.min.y)
            << what;
        app.ui.frame(2);
        EXPECT_EQ(first_drawn_page(app.ui), 1) << what;
        EXPECT_TRUE(app.ui.find_cell(0)->visible) << what;
        EXPECT_LE(cell_count(app.ui), 36u) << what << ": only the rows in view";
    }
}

// A page carried through a long document: the grid scrolls under the held button, the page
// follows the pointer into rows far from where it started and stays there when released.
TEST(PageGrids, OrganizeDragCarriesAPageToAFarRowWhileTheGridScrolls) {
    test::TempDir dir;
    test::make_numbered_pdf(dir / "long.pdf", 1500);
    AppHarness app(Mode::Organize, Language::English);
    app.open(dir / "long.pdf");
    const ui::Rect area = grid_area(app.ui);
    const ui::Vec2 start = app.ui.find_cell(2)->rect.centre();
    app.ui.move_to(start);
    app.ui.frame();
    app.ui.press();
    ASSERT_EQ(app.state.dragged_index, std::optional<std::uint64_t>{2});
    // The pointer rests inside the area, over the middle of a row, while the wheel turns.
    app.ui.move_to({start.x + 140, area.centre().y});
    for (int i = 0; i < 40; ++i) {
        ImGui::SetCurrentContext(app.ui.context());
        ImGui::GetIO().MouseWheel = -5;
        app.ui.frame();
        // Six rows meet the area of 400 at most, and the held cell.
        EXPECT_LE(cell_count(app.ui), 37u);
    }
    ASSERT_TRUE(app.state.dragged_index);
    const std::uint64_t carried_to = *app.state.dragged_index;
    EXPECT_GT(carried_to, 600u) << "far from the first rows";
    EXPECT_EQ(carried_to % 6, 4u) << "the column under the pointer";
    app.ui.release();
    EXPECT_FALSE(app.state.dragged_index);
    app.ui.frame();

    std::vector<std::uint64_t> expected(1500);
    for (std::uint64_t k = 0; k < expected.size(); ++k) expected[k] = k + 1;
    expected.erase(expected.begin() + 2);
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(carried_to), 3);
    EXPECT_EQ(app.state.page_order, expected);
    // The cell under the pointer shows page 3, white again.
    for (std::size_t k = 0; k < cell_count(app.ui); ++k) {
        const auto look = test::cell_look(app.ui, k);
        if (!look->rect.contains({start.x + 140, area.centre().y})) continue;
        EXPECT_EQ(look->texts.at(0).text, "3");
        EXPECT_EQ(look->fill, page_white);
    }
}

}  // namespace
}  // namespace trovik::app
