#include "app/page_grid.hpp"

#include <string>

namespace trovik::app::page_grid {

void end_row_after(std::uint64_t position) {
    if (position % columns == 0) ui::end_row();
}

void paint_cell(const ui::Rect& rect, ui::Colour fill, std::uint64_t page) {
    ui::fill_rounded_rect(rect, cell_radius, fill);
    ui::outline_rounded_rect(rect, cell_radius, 1, black);
    ui::centred_text(rect.centre(), std::to_string(page), 14, black);
}

}  // namespace trovik::app::page_grid
