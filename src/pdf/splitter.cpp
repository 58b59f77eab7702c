#include "pdf/splitter.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/model/document.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

namespace {

struct IdHash {
    std::size_t operator()(ObjectId id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
    }
};

// The loaded source and where each of its pages stands in the page tree.
struct Source {
    Document document;
    std::vector<ObjectId> pages;
    std::unordered_map<ObjectId, std::size_t, IdHash> page_index;
};

// What a whole copy of the source keeps once the pages outside the range are deleted and the
// unreachable objects dropped: the objects reachable from the trailer when the deleted pages
// are taken as absent. Copying only these, plus an empty stand-in for each deleted page so
// that the page tree numbers its pages as before, and then deleting and pruning as usual,
// writes the same file without copying the whole document once per range.
Document copy_for_range(const Source& source, const PageRange& range,
                        const std::vector<std::uint32_t>& unwanted) {
    auto deleted = [&](ObjectId id) {
        auto found = source.page_index.find(id);
        return found != source.page_index.end() &&
               (found->second + 1 < range.start || found->second + 1 > range.end);
    };

    const Document& document = source.document;
    Document copy = Document::create(document.version());
    copy.trailer_mut() = document.trailer();
    std::unordered_set<ObjectId, IdHash> reached;
    std::vector<const Object*> pending;
    for (const auto& entry : document.trailer().entries()) pending.push_back(&entry.second);
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (auto id = object->as_reference()) {
            if (deleted(*id) || !reached.insert(*id).second) continue;
            if (const Object* target = document.get(*id)) {
                copy.store(*id, *target);
                pending.push_back(target);
            }
        } else if (const Array* array = object->as_array()) {
            for (const Object& item : *array) pending.push_back(&item);
        } else if (const Dictionary* dict = object->dictionary_or_stream_dict()) {
            for (const auto& entry : dict->entries()) pending.push_back(&entry.second);
        }
    }
    // An untyped dictionary without Kids is a page to the page tree.
    for (std::uint32_t number : unwanted) copy.store(source.pages[number - 1], Object(Dictionary{}));
    copy.set_max_object_number(document.max_object_number());

    copy.delete_pages(unwanted);
    copy.remove_unreachable();
    return copy;
}

}  // namespace

std::expected<std::vector<std::filesystem::path>, std::string> split_pdf(
    const std::filesystem::path& source, std::span<const PageRange> ranges,
    const std::filesystem::path& folder) {
    const std::string stem = platform::lossy_utf8(source.filename().stem().native());
    auto document = Document::load(source);
    if (!document) return std::unexpected(fmt::format("Error loading PDF: {}", document.error()));
    Source loaded{std::move(*document), {}, {}};
    loaded.pages = loaded.document.page_map();
    for (std::size_t i = 0; i < loaded.pages.size(); ++i) loaded.page_index.emplace(loaded.pages[i], i);
    const auto total = static_cast<std::uint32_t>(loaded.pages.size());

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

        const Document copy = copy_for_range(loaded, range, unwanted);
        auto path = folder / fmt::format("{}_{}.pdf", stem, written.size() + 1);
        if (auto saved = copy.save(path); !saved) {
            return std::unexpected(fmt::format("Error saving split PDF: {}", saved.error()));
        }
        written.push_back(std::move(path));
    }
    return written;
}

}  // namespace trovik::pdf
