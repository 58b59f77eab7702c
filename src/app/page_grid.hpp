#pragma once
// What the Split and Organize page grids share: cell size, spacing, columns and outline, the
// grid itself and the painting of a page cell.

#include <cstdint>
#include <string_view>
#include <utility>

#include "ui/ui.hpp"

namespace trovik::app::page_grid {

inline constexpr ui::Vec2 cell_size{60, 80};
inline constexpr ui::Vec2 spacing{10, 10};
inline constexpr int columns = 6;
inline constexpr float cell_radius = 4;
inline constexpr ui::Colour black{0, 0, 0, 255};

// A grid of the shared columns and spacing under its own fixed `id`; `cells` draws the cells and
// ends each row with end_row_after.
template <class Cells>
void grid(std::string_view id, Cells&& cells) {
    ui::grid(id, columns, spacing, std::forward<Cells>(cells));
}

// Ends the row after the cell at 1-based `position` when that cell fills it.
void end_row_after(std::uint64_t position);

// A visible cell's picture: the rounded fill, the black outline and `page` in the middle.
void paint_cell(const ui::Rect& rect, ui::Colour fill, std::uint64_t page);

}  // namespace trovik::app::page_grid
