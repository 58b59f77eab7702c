#pragma once
// Bounds on the work an input decides, in one place. They are far above what the real files of
// the test set need (the largest decoded page content seen there is a few MB, the deepest
// nesting a few dozen levels) and far below what would exhaust the machine.

#include <cstddef>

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

}  // namespace trovik::pdf::limits
