/*
 * Paints one page cell: a filled rounded rectangle, a one-unit black outline, and the page number
 * centred in size-14 black text.
 */
#include "app/page_grid.hpp"

#include <charconv>
#include <string_view>

namespace trovik::app::page_grid {

void paint_cell(const ui::Rect& rect, ui::Colour fill, std::uint64_t page) {
    ui::fill_rounded_rect(rect, cell_radius, fill);
    ui::outline_rounded_rect(rect, cell_radius, 1, black);
    // A 64-bit number has at most 20 digits, so 24 characters always hold it and written.ptr marks
    // its end.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, page);
    ui::centred_text(rect.centre(), std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)), 14,
                     black);
}

}  // namespace trovik::app::page_grid
