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

// The work of one page and of the whole document when the plain text is read: the interpreter
// decodes a form's content, and builds the fonts of its resources, each time the form is drawn.
// Content decoded for a page (its streams, each form as often as it is drawn, inline image data)
// and for the document: a floor, then the ratio times the file's size, never the ceiling.
inline constexpr std::size_t decoded_document_floor = std::size_t{256} << 20;
inline constexpr std::size_t max_decoded_document_bytes = std::size_t{4} << 30;

constexpr std::size_t decoded_page_content_limit(std::size_t file_bytes) { return decoded_stream_limit(file_bytes); }

constexpr std::size_t decoded_document_content_limit(std::size_t file_bytes) {
    const std::size_t by_ratio = file_bytes > max_decoded_document_bytes / max_decode_ratio
                                     ? max_decoded_document_bytes
                                     : file_bytes * max_decode_ratio;
    const std::size_t limit = by_ratio > decoded_document_floor ? by_ratio : decoded_document_floor;
    return limit < max_decoded_document_bytes ? limit : max_decoded_document_bytes;
}

// Forms drawn on one page, as the Word and Excel extraction draws at most.
inline constexpr std::size_t max_forms_drawn_per_page = 10000;
// Characters one page shows: a dense page holds tens of thousands; each costs the text device
// about a hundred bytes.
inline constexpr std::size_t max_chars_shown_per_page = 4'000'000;
// Codes that the character maps of the fonts built for a page name (a range counts each code it
// covers, as the interpreter fills them one by one), and for the whole document.
inline constexpr std::uint64_t max_cmap_codes_per_page = std::uint64_t{1} << 24;
inline constexpr std::uint64_t max_cmap_codes_per_document = std::uint64_t{1} << 28;

}  // namespace trovik::pdf::limits
