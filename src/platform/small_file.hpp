#pragma once
// Reading a small file that the program owns (its settings), where anything but an ordinary
// file of modest size is a mistake to be survived, not read.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace trovik::platform {

// The whole content of `path` when it is (or a link leads to) a regular file of at most
// `max_bytes`. A device, a FIFO, a socket or a folder is refused without being read or waited
// on; so is a larger file. The error is os_error_text of the reason.
std::expected<std::string, std::string> read_small_regular_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes);

}  // namespace trovik::platform
