#pragma once
// One member of a ZIP archive, read whole through libarchive (stored, Deflate, Bzip2, LZMA and
// Zstandard members; an encrypted member cannot be read).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace trovik::formats {

// The bytes of the first member named exactly `name` (case-sensitive, folders included).
// Fails when the file cannot be opened, is no ZIP archive, has no such member or the member
// cannot be decompressed.
std::expected<std::string, std::string> read_zip_member(const std::filesystem::path& archive_path,
                                                        std::string_view name);

}  // namespace trovik::formats
