#pragma once
// The page count that the Split and Organize panels show, and two message mappers of the page
// reorder operation.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace trovik::pdf {

// The number of pages the page tree yields (its "Count" is not trusted), or
// "Error loading PDF: {}".
std::expected<std::uint64_t, std::string> load_page_count(const std::filesystem::path& path);

// "Missing Pages in Catalog", whatever the error said.
std::string missing_pages_error(std::string error);

// "Error saving PDF: {}" with the I/O error's text.
std::string pdf_save_error(std::string io_error);

}  // namespace trovik::pdf
