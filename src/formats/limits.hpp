#pragma once
// Limits on the work an input of Create may ask for. Every real file of the test set passes
// them; a file beyond one is refused with a message that names it.

#include <cstddef>
#include <cstdint>

namespace trovik::formats::limits {

// Pixels of a JPEG or PNG picture (width x height): neither is ever held whole, so the
// bound is the work, about a 200-megapixel scan (16,000 x 12,500).
inline constexpr std::uint64_t max_streamed_picture_pixels = 200'000'000;
// Pixels of a GIF or BMP picture, which is decoded whole at four bytes a pixel (256 MiB).
inline constexpr std::uint64_t max_decoded_picture_pixels = 64'000'000;
// libjpeg's working memory (a progressive JPEG holds all its coefficients) and its scans
// (cameras write one, encoders of progressive files about ten).
inline constexpr long max_jpeg_memory_bytes = 512L * 1024 * 1024;
inline constexpr int max_jpeg_scans = 256;
// A plain-text or RTF file read whole.
inline constexpr std::uint64_t max_text_file_bytes = 128ULL * 1024 * 1024;
// The content.xml member of an OpenDocument file, counted as it is decompressed (a size the
// archive states is not trusted), and the members passed over while looking for it.
inline constexpr std::size_t max_zip_member_bytes = 256ULL * 1024 * 1024;
inline constexpr std::size_t max_zip_members = 65'536;
// The text that one run lays out into pages, all inputs together: the document is held whole
// until it is saved, at about three times its text. Any one input the limits above admit fits.
inline constexpr std::uint64_t max_text_per_document_bytes = 256ULL * 1024 * 1024;

}  // namespace trovik::formats::limits
