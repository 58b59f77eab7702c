/*
 * Loads a PDF to count its pages, and builds two fixed error texts for the reorder operation. The
 * load runs inside ending_allocation_failure with its own out-of-memory message.
 */
#include "pdf/page_count.hpp"

#include <fmt/format.h>

#include "pdf/memory_guard.hpp"
#include "pdf/model/document.hpp"

namespace trovik::pdf {

std::expected<std::uint64_t, std::string> load_page_count(const std::filesystem::path& path) {
    static const std::string no_memory = "Error loading PDF: not enough memory to read the file";
    return ending_allocation_failure(no_memory, [&]() -> std::expected<std::uint64_t, std::string> {
        auto document = Document::load(path);
        if (!document) return std::unexpected(fmt::format("Error loading PDF: {}", document.error()));
        // The count is the length of page_map(), not the tree's Count entry: a root whose Count
        // says 10 but whose Kids reach 3 pages gives 3.
        return document->page_map().size();
    });
}

// The incoming text is dropped, so every Pages defect ends in the same message.
std::string missing_pages_error(std::string /*error*/) {
    return "Missing Pages in Catalog";
}

std::string pdf_save_error(std::string io_error) {
    return fmt::format("Error saving PDF: {}", io_error);
}

}  // namespace trovik::pdf
