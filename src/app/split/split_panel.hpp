#pragma once
// The Split mode: open one PDF, mark page ranges on a grid of page cells or add them with a
// button, and write one PDF per range into a chosen folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/ui_texts.hpp"
#include "pdf/types.hpp"
#include "platform/file_dialogs.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

using pdf::PageRange;

// The Split arm of the central panel up to its status line, in the language of `texts`: heading, open button and, while a
// file is set, the loaded view (file name, page count, page grid, range rows, add and split
// buttons). The open steps run before the loaded view, so a file opened in this frame shows in it.
// Before the split replaces files of its output names in the chosen folder, `confirm` asks once.
void split_panel(std::optional<std::filesystem::path>& split_file, std::uint64_t& split_page_count,
                 std::vector<PageRange>& split_ranges, StatusLine& split_status, const UiTexts& texts,
                 platform::FileDialogs& dialogs, platform::ConfirmDialog& confirm);

// The names, as text, of those of the splitter's part paths (pdf::split_part_paths) for `count`
// ranges that are already taken in `folder` (by a file, a folder or a link), in k order.
std::vector<std::string> taken_split_names(const std::filesystem::path& source, std::size_t count,
                                           const std::filesystem::path& folder);

// A PDF of `count` pages became the Split file: its count, the filled loaded_pages status and no ranges.
void take_split_page_count(std::uint64_t count, std::string_view loaded_pages, std::uint64_t& split_page_count,
                           std::vector<PageRange>& split_ranges, StatusLine& split_status);

// A PDF picked with the open button or dropped: it becomes the Split file only when its page
// count can be read, and its grid shows from the first row; otherwise the status tells why ("{error_label}: {message}") and the
// previous file, count and ranges stay.
void load_split_file(const std::filesystem::path& path, std::optional<std::filesystem::path>& split_file,
                     std::uint64_t& split_page_count, std::vector<PageRange>& split_ranges,
                     StatusLine& split_status, std::string_view loaded_pages, std::string_view error_label);

// One cell per page, 6 to a row, in a grid of its own fixed id; the rows out of view take only
// their room. A click toggles its page at once, so the cells after it in the same frame see the
// changed list.
void split_page_grid(std::uint64_t page_count, std::vector<PageRange>& ranges, std::string_view file_label);
// The cell of 1-based `page`, painted in the colour of the first range that holds it.
void split_page_cell(std::uint64_t page, std::vector<PageRange>& ranges, std::string_view file_label);

// A click on page `page`, which lies first in the range at `range` (none: in no range): a page
// in no range becomes a one-page range; a page in a range is cut out of it (the range shrinks,
// splits in two or goes). The list is sorted afterwards.
void toggle_page(std::vector<PageRange>& ranges, std::uint64_t page, std::optional<std::size_t> range);

// Stable by start; ranges with equal starts keep their order.
void sort_page_ranges(std::vector<PageRange>& ranges);

// Appends (1, n) to an empty list, otherwise the pages after the last range, (min(end + 1, n), n);
// not sorted.
void add_page_range(std::vector<PageRange>& ranges, std::uint64_t page_count);

// "{file} {k}: {loaded} {start} - {end}" and the range's remove button, inside a horizontal row.
void split_range_row(std::string_view remove_text, std::string_view loaded_pages, std::string_view file_label,
                     std::size_t position, const PageRange& range, std::optional<std::size_t>& pending_removal);

// The fill of a page in the range at `position`: hues 0.3 apart at saturation 0.5, value 0.8.
ui::Colour range_colour(std::size_t position);
inline constexpr ui::Colour page_grey{200, 200, 200, 255};

inline constexpr std::string_view split_grid_id = "split_page_grid";

}  // namespace trovik::app
