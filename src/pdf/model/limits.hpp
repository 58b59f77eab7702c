#pragma once
// Bounds on the work an input decides, in one place. They are far above what the real files of
// the test set need (the largest decoded page content seen there is a few MB, the deepest
// nesting a few dozen levels) and far below what would exhaust the machine.

#include <cstddef>
#include <cstdint>

namespace trovik::pdf::limits {

// Nesting of arrays and dictionaries that a loaded object keeps; qpdf refuses deeper itself.
inline constexpr int max_object_depth = 1000;

// A decoded stream may always reach the floor; beyond it, no more than the ratio times its
// stored size (a single Flate layer cannot exceed about 1032 : 1), and never the ceiling.
inline constexpr std::size_t decoded_stream_floor = std::size_t{16} << 20;
inline constexpr std::size_t max_decode_ratio = 1100;
inline constexpr std::size_t max_decoded_stream_bytes = std::size_t{512} << 20;

constexpr std::size_t decoded_stream_limit(std::size_t stored_bytes) {
    const std::size_t by_ratio =
        stored_bytes > max_decoded_stream_bytes / max_decode_ratio ? max_decoded_stream_bytes
                                                                   : stored_bytes * max_decode_ratio;
    const std::size_t limit = by_ratio > decoded_stream_floor ? by_ratio : decoded_stream_floor;
    return limit < max_decoded_stream_bytes ? limit : max_decoded_stream_bytes;
}

// A budget that grows with the file: at least the floor, else `ratio` bytes (or items) per byte
// of the file, never more than the ceiling.
constexpr std::size_t scaled_budget(std::size_t file_bytes, std::size_t floor, std::size_t ratio,
                                    std::size_t ceiling) {
    const std::size_t by_ratio = file_bytes > ceiling / ratio ? ceiling : file_bytes * ratio;
    const std::size_t budget = by_ratio > floor ? by_ratio : floor;
    return budget < ceiling ? budget : ceiling;
}

// Content that the reading of one page interprets: its Contents streams, joined, and the
// decoded bytes of every form each time it is drawn. One stream named hundreds of times in a
// Contents array, or a form drawn by forms it draws, counts each time. Reading content into
// operations takes about 20 bytes of memory per byte of content, hence the low ceiling.
inline constexpr std::size_t page_content_floor = std::size_t{32} << 20;
inline constexpr std::size_t page_content_per_file_byte = 8;
inline constexpr std::size_t max_page_content_bytes = std::size_t{128} << 20;
constexpr std::size_t page_content_budget(std::size_t file_bytes) {
    return scaled_budget(file_bytes, page_content_floor, page_content_per_file_byte, max_page_content_bytes);
}

// The same, summed over the pages of one document: a stream shared by thousands of pages
// counts on each.
inline constexpr std::size_t document_content_floor = std::size_t{256} << 20;
inline constexpr std::size_t document_content_per_file_byte = 32;
inline constexpr std::size_t max_document_content_bytes = std::size_t{2} << 30;
constexpr std::size_t document_content_budget(std::size_t file_bytes) {
    return scaled_budget(file_bytes, document_content_floor, document_content_per_file_byte,
                         max_document_content_bytes);
}

// Text that the positioned-text reading of one page may give (a dense table page of real files
// gives a few tens of thousands of pieces and well under a megabyte), and of one document.
inline constexpr std::size_t max_text_items_per_page = std::size_t{1} << 18;
inline constexpr std::size_t max_page_text_bytes = std::size_t{16} << 20;
inline constexpr std::size_t document_text_items_floor = 2'000'000;
inline constexpr std::size_t document_text_items_per_file_byte = 1;
inline constexpr std::size_t max_document_text_items = 32'000'000;
constexpr std::size_t document_text_items_budget(std::size_t file_bytes) {
    return scaled_budget(file_bytes, document_text_items_floor, document_text_items_per_file_byte,
                         max_document_text_items);
}
inline constexpr std::size_t document_text_floor = std::size_t{128} << 20;
inline constexpr std::size_t document_text_per_file_byte = 16;
inline constexpr std::size_t max_document_text_bytes = std::size_t{1} << 30;
constexpr std::size_t document_text_budget(std::size_t file_bytes) {
    return scaled_budget(file_bytes, document_text_floor, document_text_per_file_byte, max_document_text_bytes);
}

// The longest destination of one code in a ToUnicode map: the CMap format allows 512 bytes.
inline constexpr std::size_t max_cmap_destination_bytes = 512;

// The plain-text reading holds the same page and document budgets of decoded content (there
// inline image data counts too), and these of its own: the interpreter decodes a form's content
// and builds the fonts of its resources each time the form is drawn.
// Forms drawn on one page, by either reading: a few hundred at most in real files, while forms
// that each draw the next several times would multiply without end.
inline constexpr std::size_t max_forms_drawn_per_page = 10000;
// Characters one page shows: a dense page holds tens of thousands; each costs the text device
// about a hundred bytes.
inline constexpr std::size_t max_chars_shown_per_page = 4'000'000;
// Codes that the character maps of the fonts built for a page name (a range counts each code it
// covers, as the interpreter fills them one by one), and for the whole document.
inline constexpr std::uint64_t max_cmap_codes_per_page = std::uint64_t{1} << 24;
inline constexpr std::uint64_t max_cmap_codes_per_document = std::uint64_t{1} << 28;

}  // namespace trovik::pdf::limits
