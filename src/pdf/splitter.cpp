#include "pdf/splitter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/model/document.hpp"
#include "pdf/model/page_tree.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

namespace {

using IdHash = ObjectIdHash;

constexpr std::size_t not_a_page = static_cast<std::size_t>(-1);

// The loaded source, walked once: where each page and node stands in the page tree.
struct Source {
    Document document;
    PageTree tree;
    std::vector<ObjectId>& pages = tree.pages;
    std::unordered_map<ObjectId, std::size_t, IdHash> page_index;
    std::unordered_map<ObjectId, std::size_t, IdHash> node_index;
    // Per node: the first page below it and how many there are.
    std::vector<std::size_t> node_first;
    std::vector<std::size_t> node_pages;
    // Per node: for each element of its Kids array, the index of the page it refers to, or
    // not_a_page.
    std::vector<std::vector<std::size_t>> node_kid_pages;
    // Whether a range's file can be cut straight from the walk above (see copy_range).
    bool direct = true;

    explicit Source(Document loaded) : document(std::move(loaded)), tree(walk_page_tree(document)) {
        page_index.reserve(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) page_index.emplace(pages[i], i);
        node_index.reserve(tree.nodes.size());
        for (std::size_t i = 0; i < tree.nodes.size(); ++i) node_index.emplace(tree.nodes[i], i);
        node_kid_pages.resize(tree.nodes.size());
        for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
            const Object* kids = document.get(tree.nodes[node])->as_dictionary()->get("Kids");
            const Array* array = kids == nullptr ? nullptr : kids->as_array();
            if (array == nullptr) continue;
            auto& indices = node_kid_pages[node];
            indices.reserve(array->size());
            for (const Object& kid : *array) {
                auto id = kid.as_reference();
                auto found = id ? page_index.find(*id) : page_index.end();
                indices.push_back(found == page_index.end() ? not_a_page : found->second);
            }
        }
        node_first.assign(tree.nodes.size(), pages.size());
        node_pages.assign(tree.nodes.size(), 0);
        std::vector<std::size_t> node_last(tree.nodes.size(), 0);
        for (std::size_t page = 0; page < pages.size(); ++page) {
            for (std::size_t node = tree.page_parent[page]; node != PageTree::no_node;
                 node = tree.node_parent[node]) {
                node_first[node] = std::min(node_first[node], page);
                node_last[node] = page;
                ++node_pages[node];
            }
        }
        for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
            if (node_pages[node] > 0 && node_last[node] - node_first[node] + 1 != node_pages[node]) {
                direct = false;
            }
        }
        // A catalog that is itself one of the pages would be emptied by the deletion, which
        // changes the tree the deletion walks: only the general way gets that right.
        if (const Object* root = document.trailer().get("Root")) {
            const Object* current = root;
            for (int step = 0; step < 32 && current != nullptr; ++step) {
                auto id = current->as_reference();
                if (!id) break;
                if (page_index.contains(*id)) direct = false;
                current = document.get(*id);
            }
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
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

// The same file as copy_for_range gives, made in one pass: the walk of the source tree stands
// in for the walk of the copy, and each tree node is copied as the deletion leaves it (deleted
// pages out of every Kids array, Count for each node that lost pages), so that only what the
// edited nodes still reach is copied and nothing needs pruning afterwards.
Document copy_range(const Source& source, const PageRange& range) {
    const std::size_t first = range.start - 1;
    const std::size_t end = range.end;  // one past the last page, 0-based
    auto deleted = [&](ObjectId id) {
        auto found = source.page_index.find(id);
        return found != source.page_index.end() && (found->second < first || found->second >= end);
    };

    const Document& document = source.document;
    Document copy = Document::create(document.version());
    copy.trailer_mut() = document.trailer();
    std::unordered_set<ObjectId, IdHash> reached;
    std::vector<const Object*> pending;
    for (const auto& entry : copy.trailer().entries()) pending.push_back(&entry.second);
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (auto id = object->as_reference()) {
            if (deleted(*id) || !reached.insert(*id).second) continue;
            const Object* target = document.get(*id);
            if (target == nullptr) continue;
            auto node = source.node_index.find(*id);
            if (node == source.node_index.end()) {
                copy.store(*id, *target);
                pending.push_back(target);
                continue;
            }
            const std::size_t index = node->second;
            const Dictionary& dict = *target->as_dictionary();
            Dictionary edited;
            auto& entries = edited.entries_mut();
            entries.reserve(dict.size() + 1);
            for (const auto& [key, value] : dict.entries()) {
                const Array* kids = key == "Kids" ? value.as_array() : nullptr;
                if (kids == nullptr) {
                    entries.emplace_back(key, value);
                    continue;
                }
                const auto& kid_pages = source.node_kid_pages[index];
                Array kept;
                for (std::size_t k = 0; k < kids->size(); ++k) {
                    const std::size_t page = kid_pages[k];
                    if (page == not_a_page || (page >= first && page < end)) kept.push_back((*kids)[k]);
                }
                entries.emplace_back(key, Object(std::move(kept)));
            }
            const std::size_t below = source.node_pages[index];
            const std::size_t from = std::max(source.node_first[index], first);
            const std::size_t to = std::min(source.node_first[index] + below, end);
            const std::size_t remaining = to > from ? to - from : 0;
            if (remaining < below) {
                if (Object* count = edited.get_mut("Count")) {
                    *count = Object(remaining);
                } else {
                    edited.set("Count", Object(remaining));
                }
            }
            copy.store(*id, Object(std::move(edited)));
            pending.push_back(copy.get(*id));
        } else if (const Array* array = object->as_array()) {
            for (const Object& item : *array) pending.push_back(&item);
        } else if (const Dictionary* dict = object->dictionary_or_stream_dict()) {
            for (const auto& entry : dict->entries()) pending.push_back(&entry.second);
        }
    }
    copy.set_max_object_number(document.max_object_number());
    return copy;
}

}  // namespace

std::expected<std::vector<std::filesystem::path>, std::string> split_pdf(
    const std::filesystem::path& source, std::span<const PageRange> ranges,
    const std::filesystem::path& folder) {
    const std::string stem = platform::lossy_utf8(source.filename().stem().native());
    auto document = Document::load(source);
    if (!document) return std::unexpected(fmt::format("Error loading PDF: {}", document.error()));
    const Source loaded(std::move(*document));
    const auto total = static_cast<std::uint32_t>(loaded.pages.size());

    std::vector<std::uint32_t> unwanted;
    auto cut = [&](const PageRange& range) {
        if (loaded.direct) return copy_range(loaded, range);
        unwanted.clear();
        for (std::uint32_t page = 1; page < range.start; ++page) unwanted.push_back(page);
        for (auto page = static_cast<std::uint32_t>(range.end) + 1; page <= total && page != 0; ++page) {
            unwanted.push_back(page);
        }
        return copy_for_range(loaded, range, unwanted);
    };

    std::vector<std::filesystem::path> written;
    // One buffer for every file: its capacity carries over from range to range.
    std::string bytes;
    for (const PageRange& range : ranges) {
        if (range.start == 0 || range.end < range.start || range.end > total) {
            return std::unexpected(fmt::format("Invalid page range: {}-{} (total pages: {})",
                                               range.start, range.end, total));
        }
        // The copy is gone once its bytes are made.
        if (auto done = cut(range).serialize_into(bytes); !done) {
            return std::unexpected(fmt::format("Error saving split PDF: {}", done.error()));
        }
        auto path = folder / fmt::format("{}_{}.pdf", stem, written.size() + 1);
        // Flushed and in place before the next range is cut, so that a failure leaves exactly
        // the files before it.
        if (auto done = platform::write_file_atomically(path, bytes); !done) {
            return std::unexpected(fmt::format("Error saving split PDF: {}", done.error()));
        }
        written.push_back(std::move(path));
    }
    return written;
}

}  // namespace trovik::pdf
