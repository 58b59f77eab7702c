#include "app/organize/organize_panel.hpp"

#include <fmt/format.h>

#include <numeric>
#include <string>

#include "app/status_texts.hpp"
#include "app/page_grid.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "platform/files.hpp"

namespace trovik::app {

namespace {

void open_steps(std::optional<std::filesystem::path>& organize_file, std::vector<std::uint64_t>& page_order,
                StatusLine& organize_status, const OrganizeTexts& texts, platform::FileDialogs& dialogs) {
    auto picked = dialogs.pick_file(pdf_file_filter());
    if (!picked) return;
    load_organize_file(*picked, organize_file, page_order, organize_status, texts.loaded_pages, texts.error_label);
}

void save_steps(const std::filesystem::path& organize_file, std::vector<std::uint64_t>& page_order,
                StatusLine& organize_status, platform::FileDialogs& dialogs) {
    auto chosen = dialogs.save_file(pdf_file_filter(), "reordered.pdf", std::nullopt);
    if (!chosen) return;
    auto saved = pdf::reorder_pages(organize_file, page_order, *chosen);
    organize_status = saved ? fmt::format(status::organize_saved, platform::display_path(*chosen))
                            : fmt::format(status::failed, saved.error());
    // Written over the Organize file itself: its pages now stand in the order shown, so the
    // order starts again at 1..n, or the next save would apply the move a second time. Asked
    // after the save, since a hard link to the output keeps the old file and its numbering.
    if (saved && platform::same_file(organize_file, *chosen)) {
        std::iota(page_order.begin(), page_order.end(), std::uint64_t{1});
    }
}

}  // namespace

void take_organize_page_count(std::uint64_t count, std::string_view loaded_pages,
                              std::vector<std::uint64_t>& page_order, StatusLine& organize_status) {
    organize_status = fill_page_count(loaded_pages, count);
    page_order.resize(count);
    std::iota(page_order.begin(), page_order.end(), std::uint64_t{1});
}

void load_organize_file(const std::filesystem::path& path, std::optional<std::filesystem::path>& organize_file,
                        std::vector<std::uint64_t>& page_order, StatusLine& organize_status,
                        std::string_view loaded_pages, std::string_view error_label) {
    auto count = pdf::load_page_count(path);
    if (!count) {
        organize_status = fmt::format(status::load_failed, error_label, count.error());
        return;
    }
    organize_file = path;
    take_organize_page_count(*count, loaded_pages, page_order, organize_status);
    ui::scroll_to_top(organize_grid_id);
}

void organize_panel(std::optional<std::filesystem::path>& organize_file, std::vector<std::uint64_t>& page_order,
                    std::optional<std::uint64_t>& dragged_index, StatusLine& organize_status,
                    const OrganizeTexts& texts, platform::FileDialogs& dialogs) {
    ui::heading(texts.heading);
    ui::label(texts.description);
    ui::space(20);
    if (ui::button(texts.open_pdf_button)) open_steps(organize_file, page_order, organize_status, texts, dialogs);
    if (!organize_file) return;

    ui::label(fmt::format(chosen_file_line, platform::display_file_name(*organize_file)));
    ui::label(texts.drag_pages_hint);
    ui::space(10);
    ui::scroll_area(400, [&] { organize_page_grid(page_order, dragged_index); });
    ui::space(20);
    if (ui::button(texts.save_button)) save_steps(*organize_file, page_order, organize_status, dialogs);
}

void organize_page_grid(std::vector<std::uint64_t>& page_order, std::optional<std::uint64_t>& dragged_index) {
    std::optional<PageMove> noted;
    page_grid::grid(organize_grid_id, page_order.size(),
                    [&](std::uint64_t i) { organize_page_cell(i, page_order, dragged_index, noted); });
    move_page(page_order, dragged_index, noted);
}

void organize_page_cell(std::uint64_t i, const std::vector<std::uint64_t>& page_order,
                        std::optional<std::uint64_t>& dragged_index, std::optional<PageMove>& noted) {
    const ui::CellResponse cell = ui::cell(page_grid::cell_size, ui::Sense::Drag);
    if (cell.visible) {
        page_grid::paint_cell(cell.rect, dragged_index == i ? dragged_blue : page_white, page_order[i]);
        if (cell.drag_started) dragged_index = i;
    }
    // Also when the cell the drag began on has been scrolled out of view: otherwise the
    // index would outlive the button and the page would go on following the pointer.
    if (cell.drag_ended) {
        dragged_index.reset();
    } else if (cell.visible && dragged_index && *dragged_index != i && cell.pointer_over) {
        noted = PageMove{*dragged_index, i};
    }
}

void move_page(std::vector<std::uint64_t>& page_order, std::optional<std::uint64_t>& dragged_index,
               std::optional<PageMove> move) {
    // The index may be stale: the order can have been replaced by a shorter one since the drag began.
    if (!move || move->from >= page_order.size() || move->to >= page_order.size()) return;
    const auto from = static_cast<std::ptrdiff_t>(move->from);
    const auto to = static_cast<std::ptrdiff_t>(move->to);
    const std::uint64_t page = page_order[static_cast<std::size_t>(from)];
    page_order.erase(page_order.begin() + from);
    page_order.insert(page_order.begin() + to, page);
    // A drag released in this frame, after a cell before it noted the move, has nothing left to
    // follow: the index stays clear rather than marking a drag that no longer exists.
    if (dragged_index) dragged_index = move->to;
}

}  // namespace trovik::app
