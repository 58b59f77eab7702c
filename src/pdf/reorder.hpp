#pragma once
// Saves a copy of a PDF with its pages in a new order, under one flat page-tree root.

#include <cstdint>
#include <filesystem>
#include <span>

#include "pdf/types.hpp"

namespace trovik::pdf {

// `order` lists 1-based page numbers, one per page of the source. The source is read whole
// before anything is written, so `output` may be the source itself.
OperationResult reorder_pages(const std::filesystem::path& source, std::span<const std::uint64_t> order,
                              const std::filesystem::path& output);

}  // namespace trovik::pdf
