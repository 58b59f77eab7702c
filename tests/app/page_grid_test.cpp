// What the Split and Organize page grids share: a long document draws only the rows in view.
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

ui::Rect grid_area(const test::UiDriver& ui) { return ui.of_kind(WidgetKind::ScrollArea, "").at(0).rect; }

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
