#pragma once
// What the Split and Organize page grids share: cell size, spacing, columns and outline.

#include "ui/ui.hpp"

namespace trovik::app::page_grid {

inline constexpr ui::Vec2 cell_size{60, 80};
inline constexpr ui::Vec2 spacing{10, 10};
inline constexpr int columns = 6;
inline constexpr float cell_radius = 4;
inline constexpr ui::Colour black{0, 0, 0, 255};

}  // namespace trovik::app::page_grid
