#include "pdf/splitter.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "pdf/model/document.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

std::expected<std::vector<std::filesystem::path>, std::string> split_pdf(
    const std::filesystem::path& source, std::span<const PageRange> ranges,
    const std::filesystem::path& folder) {
    const std::string stem = platform::lossy_utf8(source.filename().stem().native());
    auto document = Document::load(source);
    if (!document) return std::unexpected(fmt::format("Error loading PDF: {}", document.error()));
    const auto total = static_cast<std::uint32_t>(document->page_map().size());

    std::vector<std::filesystem::path> written;
    std::vector<std::uint32_t> unwanted;
    for (const PageRange& range : ranges) {
        if (range.start == 0 || range.end < range.start || range.end > total) {
            return std::unexpected(fmt::format("Invalid page range: {}-{} (total pages: {})",
                                               range.start, range.end, total));
        }
        unwanted.clear();
        for (std::uint32_t page = 1; page < range.start; ++page) unwanted.push_back(page);
        for (auto page = static_cast<std::uint32_t>(range.end) + 1; page <= total && page != 0; ++page) {
            unwanted.push_back(page);
        }

        Document copy = *document;
        copy.delete_pages(unwanted);
        copy.remove_unreachable();

        auto path = folder / fmt::format("{}_{}.pdf", stem, written.size() + 1);
        if (auto saved = copy.save(path); !saved) {
            return std::unexpected(fmt::format("Error saving split PDF: {}", saved.error()));
        }
        written.push_back(std::move(path));
    }
    return written;
}

}  // namespace trovik::pdf
