/*
 * Runs the Split mode: it loads a PDF's page count, draws a clickable page grid whose cells add
 * pages to or cut them from a list of page ranges, lists the ranges with remove buttons, appends
 * ranges, and writes one PDF per range into a picked folder. All range state lives in the caller's
 * vectors. Each frame split_panel draws the grid, then the rows, and applies at most one removal
 * after the row loop, so the vector is never erased while it is walked. A range's colour comes
 * from an HSV hue stepped by its position and encoded with the sRGB curve.
 */
#include "app/split/split_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/status_texts.hpp"
#include "app/page_grid.hpp"
#include "pdf/page_count.hpp"
#include "pdf/splitter.hpp"
#include "platform/files.hpp"

namespace trovik::app {

namespace {

// Encodes a linear 0..1 component with the sRGB transfer curve scaled to 255 (12.92·255 below the
// knee, 1.055·255 and 0.055·255 above), adds 0.5 and truncates to round, and clamps to 0..255;
// zero and negatives give 0.
std::uint8_t srgb_byte(float linear) {
    if (linear <= 0.0f) return 0;
    float value = 0;
    if (linear <= 0.0031308f) {
        value = 3294.6f * linear + 0.5f;
    } else {
        value = 269.025f * std::pow(linear, 1.0f / 2.4f) - 14.025f + 0.5f;
    }
    return static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

// The position of the first range holding `page`.
std::optional<std::size_t> range_of(const std::vector<PageRange>& ranges, std::uint64_t page) {
    // A linear search where the first match wins: with overlapping ranges a page takes the
    // earliest one's position and colour.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].start <= page && page <= ranges[i].end) return i;
    }
    return std::nullopt;
}

void open_steps(std::optional<std::filesystem::path>& split_file, std::uint64_t& split_page_count,
                std::vector<PageRange>& split_ranges, StatusLine& split_status, const UiTexts& texts,
                platform::FileDialogs& dialogs) {
    auto picked = dialogs.pick_file(pdf_file_filter());
    if (!picked) return;
    load_split_file(*picked, split_file, split_page_count, split_ranges, split_status, texts.loaded_pages,
                    texts.error_label);
}

// Enough names to recognise the files; the rest are counted.
constexpr std::size_t named_at_most = 10;

std::string taken_names_text(const std::vector<std::string>& names) {
    std::string text;
    // Twelve names give ten lines and then "… (+2)"; ten or fewer give just the names.
    for (std::size_t i = 0; i < names.size() && i < named_at_most; ++i) {
        if (i > 0) text += '\n';
        text += names[i];
    }
    if (names.size() > named_at_most) text += fmt::format("\n… (+{})", names.size() - named_at_most);
    return text;
}

void split_steps(const std::filesystem::path& split_file, const std::vector<PageRange>& split_ranges,
                 StatusLine& split_status, const UiTexts& texts, platform::FileDialogs& dialogs,
                 platform::ConfirmDialog& confirm) {
    // With no ranges the status says so and no dialog opens.
    if (split_ranges.empty()) {
        split_status = status::split_no_ranges;
        return;
    }
    // Beside the source: where its parts most often belong, and a folder that can be chosen as is.
    std::optional<std::filesystem::path> start;
    // A bare file name has no parent, so the folder dialog gets no starting folder.
    if (split_file.has_parent_path()) start = split_file.parent_path();
    auto folder = dialogs.pick_folder(start);
    if (!folder) return;
    const std::vector<PageRange> ranges = split_ranges;
    // One question for all of them; declining is a cancel like the folder dialog's.
    const std::vector<std::string> taken = taken_split_names(split_file, ranges.size(), *folder);
    // The question comes only when at least one target name exists already; otherwise the split
    // runs at once.
    if (!taken.empty() && !confirm.ask({.question = std::string(texts.overwrite_question),
                                        .details = taken_names_text(taken),
                                        .yes = std::string(texts.replace_button),
                                        .no = std::string(texts.cancel_button)})) {
        return;
    }
    auto written = pdf::split_pdf(split_file, ranges, *folder);
    // On success the status counts the files the splitter reports as written.
    split_status = written ? fmt::format(status::split_written, written->size())
                           : fmt::format(status::failed, written.error());
}

}  // namespace

void take_split_page_count(std::uint64_t count, std::string_view loaded_pages, std::uint64_t& split_page_count,
                           std::vector<PageRange>& split_ranges, StatusLine& split_status) {
    split_page_count = count;
    split_status = fill_page_count(loaded_pages, count);
    // No range of the previous file, which may reach past the new count, carries over.
    split_ranges.clear();
}

void load_split_file(const std::filesystem::path& path, std::optional<std::filesystem::path>& split_file,
                     std::uint64_t& split_page_count, std::vector<PageRange>& split_ranges,
                     StatusLine& split_status, std::string_view loaded_pages, std::string_view error_label) {
    auto count = pdf::load_page_count(path);
    if (!count) {
        split_status = fmt::format(status::load_failed, error_label, count.error());
        return;
    }
    split_file = path;
    take_split_page_count(*count, loaded_pages, split_page_count, split_ranges, split_status);
    // The new file's grid starts from its first row, not from the scroll offset of the one before.
    ui::scroll_to_top(split_grid_id);
}

std::vector<std::string> taken_split_names(const std::filesystem::path& source, std::size_t count,
                                           const std::filesystem::path& folder) {
    std::vector<std::string> taken;
    for (const std::filesystem::path& part : pdf::split_part_paths(source, count, folder)) {
        std::error_code error;
        // symlink_status reads a link itself, so a dangling link still counts as taken; a part
        // whose status cannot be read is left out of the list.
        const auto status = std::filesystem::symlink_status(part, error);
        if (!error && status.type() != std::filesystem::file_type::not_found) {
            taken.push_back(platform::display_file_name(part));
        }
    }
    return taken;
}

void split_panel(std::optional<std::filesystem::path>& split_file, std::uint64_t& split_page_count,
                 std::vector<PageRange>& split_ranges, StatusLine& split_status, const UiTexts& texts,
                 platform::FileDialogs& dialogs, platform::ConfirmDialog& confirm) {
    ui::heading(texts.split_heading);
    ui::space(20);
    if (ui::button(texts.open_pdf_button)) {
        open_steps(split_file, split_page_count, split_ranges, split_status, texts, dialogs);
    }
    if (!split_file) return;

    ui::label(fmt::format(chosen_file_line, platform::display_file_name(*split_file)));
    // The page-count line is rebuilt every frame from the stored count, not from the status line,
    // which later actions replace.
    ui::label(fill_page_count(texts.loaded_pages, split_page_count));
    ui::space(20);
    ui::separator();
    ui::space(20);
    ui::heading(texts.select_pages_heading);
    ui::label(texts.select_pages_hint);
    ui::space(10);
    ui::scroll_area(300, [&] { split_page_grid(split_page_count, split_ranges, texts.file_label); });
    ui::space(20);
    ui::separator();
    ui::space(20);
    ui::heading(texts.manage_ranges_heading);
    ui::space(10);

    // A remove click only records its row; erasing inside the loop would shift the indices the
    // later rows use.
    std::optional<std::size_t> pending_removal;
    for (std::size_t i = 0; i < split_ranges.size(); ++i) {
        ui::horizontal([&] {
            split_range_row(texts.remove_button, texts.loaded_pages, texts.file_label, i, split_ranges[i],
                            pending_removal);
        });
    }
    if (pending_removal) split_ranges.erase(split_ranges.begin() + static_cast<std::ptrdiff_t>(*pending_removal));

    ui::space(10);
    if (ui::button(texts.add_range_button)) add_page_range(split_ranges, split_page_count);
    ui::space(20);
    if (ui::button(texts.split_button)) split_steps(*split_file, split_ranges, split_status, texts, dialogs, confirm);
}

void split_page_grid(std::uint64_t page_count, std::vector<PageRange>& ranges, std::string_view file_label) {
    // The grid counts from 0 and pages from 1, hence index + 1.
    page_grid::grid(split_grid_id, page_count,
                    [&](std::uint64_t index) { split_page_cell(index + 1, ranges, file_label); });
}

void split_page_cell(std::uint64_t page, std::vector<PageRange>& ranges, std::string_view file_label) {
    // The range is looked up before the click is handled, so a toggled cell shows its new colour
    // from the next frame on.
    const std::optional<std::size_t> range = range_of(ranges, page);
    const ui::Colour colour = range ? range_colour(*range) : page_grey;
    const ui::CellResponse cell = ui::cell(page_grid::cell_size, ui::Sense::Click);
    if (cell.clicked) toggle_page(ranges, page, range);
    if (!cell.visible) return;
    page_grid::paint_cell(cell.rect, colour, page);
    if (range) {
        // Formatted in place: this runs for every cell in view, every frame.
        char text[160];
        // format_to_n stops at 160 characters but reports the full length, so the view is cut to
        // the smaller of the two.
        const auto written = fmt::format_to_n(text, sizeof text, "{} {}", file_label, *range + 1);
        const ui::Vec2 centre = cell.rect.centre();
        // The range label sits 20 units below the page number, in size-10 text.
        ui::centred_text({centre.x, centre.y + 20},
                         std::string_view(text, std::min(written.size, sizeof text)), 10, page_grid::black);
    }
}

void toggle_page(std::vector<PageRange>& ranges, std::uint64_t page, std::optional<std::size_t> range) {
    if (!range) {
        ranges.push_back({page, page});
    } else {
        // A position past the end of the list leaves it unchanged and unsorted.
        if (*range >= ranges.size()) return;
        const PageRange cut = ranges[*range];
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(*range));
        // Cutting page 5 from (3, 7) leaves (3, 4) and (6, 7); page 3 leaves (4, 7); a one-page
        // range (5, 5) goes entirely.
        if (cut.start < page) ranges.push_back({cut.start, page - 1});
        if (page < cut.end) ranges.push_back({page + 1, cut.end});
    }
    // Pieces and new one-page ranges are appended at the end, so the sort puts them back in order
    // of start.
    if (ranges.size() >= 2) sort_page_ranges(ranges);
}

void sort_page_ranges(std::vector<PageRange>& ranges) {
    // Insertion for short lists, a buffered merge above: std::stable_sort does both.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const PageRange& a, const PageRange& b) { return a.start < b.start; });
}

void add_page_range(std::vector<PageRange>& ranges, std::uint64_t page_count) {
    if (ranges.empty()) {
        // An empty list gets one range covering the whole document.
        ranges.push_back({1, page_count});
        return;
    }
    const std::uint64_t last_end = ranges.back().end;
    // The new range starts after the last entry's end: end 4 of 10 pages gives (5, 10); an end
    // already at 10 gives (10, 10).
    ranges.push_back({last_end < page_count ? last_end + 1 : page_count, page_count});
}

void split_range_row(std::string_view remove_text, std::string_view loaded_pages, std::string_view file_label,
                     std::size_t position, const PageRange& range, std::optional<std::size_t>& pending_removal) {
    // Keeps the text before the first colon, "Pages: {}" giving "Pages"; without a colon find
    // returns npos and the whole text stays.
    const std::string_view loaded = loaded_pages.substr(0, loaded_pages.find(':'));
    // Positions are shown from 1, matching the labels painted on the grid cells.
    ui::label(fmt::format("{} {}: {} {} - {}", file_label, position + 1, loaded, range.start, range.end));
    if (ui::button(remove_text)) pending_removal = position;
}

ui::Colour range_colour(std::size_t position) {
    // Hues step by 0.3 turns: position 0 gives hue 0, position 1 gives 0.3, position 4 gives 0.2.
    const float h = std::fmod(static_cast<float>(position) * 0.3f, 1.0f);
    constexpr float s = 0.5f;
    constexpr float v = 0.8f;
    const float scaled = 6.0f * h;
    const float floor_scaled = std::floor(scaled);
    // The hue lies below 1, so the product lies below 6 and the modulo only keeps the sector
    // within 0..5.
    const int sector = static_cast<int>(floor_scaled) % 6;
    const float f = scaled - floor_scaled;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - f * s);
    const float t = v * (1.0f - (1.0f - f) * s);
    struct Linear {
        float r, g, b;
    };
    Linear c{};
    // The usual six HSV sectors: hue 0.3 has sector 1 and f 0.8, so p is 0.4, q 0.48 and the
    // colour (0.48, 0.8, 0.4) before encoding.
    switch (sector) {
        case 0: c = {v, t, p}; break;
        case 1: c = {q, v, p}; break;
        case 2: c = {p, v, t}; break;
        case 3: c = {p, q, v}; break;
        case 4: c = {t, p, v}; break;
        default: c = {v, p, q}; break;
    }
    // Each component is encoded separately; alpha is always opaque.
    return {srgb_byte(c.r), srgb_byte(c.g), srgb_byte(c.b), 255};
}

}  // namespace trovik::app
