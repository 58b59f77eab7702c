#pragma once
// The Organize mode: open one PDF, drag its page cells into a new order and save a copy of the
// document in that order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "platform/file_dialogs.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

struct OrganizeTexts {
    std::string_view heading;
    std::string_view description;
    std::string_view open_pdf_button;
    std::string_view loaded_pages;
    std::string_view drag_pages_hint;
    std::string_view save_button;
    std::string_view error_label;
};

// The Organize arm of the central panel up to its status line: heading, description, open
// button and, while a file is set, the loaded view (file name, hint, page grid, save button).
void organize_panel(std::optional<std::filesystem::path>& organize_file, std::vector<std::uint64_t>& page_order,
                    std::optional<std::uint64_t>& dragged_index, StatusLine& organize_status,
                    const OrganizeTexts& texts, platform::FileDialogs& dialogs);

// A PDF of `count` pages became the Organize file: the filled loaded_pages status and the order 1..count.
void take_organize_page_count(std::uint64_t count, std::string_view loaded_pages,
                              std::vector<std::uint64_t>& page_order, StatusLine& organize_status);

// A PDF picked with the open button or dropped: it becomes the Organize file only when its page
// count can be read, and its grid shows from the first row; otherwise the status tells why ("{error_label}: {message}") and the
// previous file and order stay.
void load_organize_file(const std::filesystem::path& path, std::optional<std::filesystem::path>& organize_file,
                        std::vector<std::uint64_t>& page_order, StatusLine& organize_status,
                        std::string_view loaded_pages, std::string_view error_label);

// Positions in the order: the entry at `from` is to stand at `to`.
struct PageMove {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// One cell per entry of the order, 6 to a row, in a grid of its own fixed id; the rows out of
// view take only their room. Ends with the move that the pointer asked for in this frame.
void organize_page_grid(std::vector<std::uint64_t>& page_order, std::optional<std::uint64_t>& dragged_index);
// The cell at position `i` and its drag rules; a later cell's move replaces the one `noted`.
void organize_page_cell(std::uint64_t i, const std::vector<std::uint64_t>& page_order,
                        std::optional<std::uint64_t>& dragged_index, std::optional<PageMove>& noted);

// Moves the entry (the ones between shift by one place) and lets the drag follow it. A move
// with a position outside the order is ignored.
void move_page(std::vector<std::uint64_t>& page_order, std::optional<std::uint64_t>& dragged_index,
               std::optional<PageMove> move);

inline constexpr ui::Colour dragged_blue{200, 220, 255, 255};
inline constexpr ui::Colour page_white{255, 255, 255, 255};

inline constexpr std::string_view organize_grid_id = "organize_page_grid";

}  // namespace trovik::app
