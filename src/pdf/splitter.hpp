#pragma once
// Writes one PDF per page range: "{stem}_{k}.pdf" in the folder, k being the range's 1-based
// position in the list.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pdf/types.hpp"

namespace trovik::pdf {

// The path of each of `count` parts that a split of `source` writes into `folder`, in range
// order; whoever asks before replacing files asks about exactly these.
std::vector<std::filesystem::path> split_part_paths(const std::filesystem::path& source, std::size_t count,
                                                    const std::filesystem::path& folder);

// The paths written, in range order, or the message of the first failure. Files written for
// earlier ranges stay when a later range fails.
std::expected<std::vector<std::filesystem::path>, std::string> split_pdf(
    const std::filesystem::path& source, std::span<const PageRange> ranges,
    const std::filesystem::path& folder);

}  // namespace trovik::pdf
