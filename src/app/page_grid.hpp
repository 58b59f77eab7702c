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

// A grid of `count` page cells in the shared columns and spacing under its own fixed `id`;
// `cell(index)` draws the cell at 0-based `index`. Only the rows in view are drawn.
template <class Cell>
void grid(std::string_view id, std::uint64_t count, Cell&& cell) {
    ui::cell_grid(id, count, columns, cell_size, spacing, std::forward<Cell>(cell));
}

// A visible cell's picture: the rounded fill, the black outline and `page` in the middle.
void paint_cell(const ui::Rect& rect, ui::Colour fill, std::uint64_t page);

}  // namespace trovik::app::page_grid
