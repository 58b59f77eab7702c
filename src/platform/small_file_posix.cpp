/*
 * Reads a whole file into a string, but first compares its size with max_bytes and refuses with
 * the EFBIG error text when it is larger, so nothing is read.
 */
#include "platform/small_file.hpp"

#include <cerrno>

#include "platform/files.hpp"

namespace trovik::platform {

std::expected<std::string, std::string> read_small_regular_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    if (file->size() > max_bytes) return std::unexpected(os_error_text(EFBIG));
    return file->read_all();
}

}  // namespace trovik::platform
