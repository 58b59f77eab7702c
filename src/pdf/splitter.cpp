#include "pdf/splitter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/destinations.hpp"
#include "pdf/memory_guard.hpp"
#include "pdf/model/document.hpp"
#include "pdf/model/page_tree.hpp"
#include "pdf/model/references.hpp"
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
        // Children stand after their parents in `nodes`: one pass from the end adds each
        // node's figures into its parent's, whatever the depth.
        node_first.assign(tree.nodes.size(), pages.size());
        node_pages.assign(tree.nodes.size(), 0);
        std::vector<std::size_t> node_last(tree.nodes.size(), 0);
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const std::size_t node = tree.page_parent[page];
            if (node == PageTree::no_node) continue;
            node_first[node] = std::min(node_first[node], page);
            node_last[node] = std::max(node_last[node], page);
            ++node_pages[node];
        }
        for (std::size_t node = tree.nodes.size(); node-- > 0;) {
            const std::size_t parent = tree.node_parent[node];
            if (parent == PageTree::no_node || node_pages[node] == 0) continue;
            node_first[parent] = std::min(node_first[parent], node_first[node]);
            node_last[parent] = std::max(node_last[parent], node_last[node]);
            node_pages[parent] += node_pages[node];
        }
        for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
            if (node_pages[node] > 0 && node_last[node] - node_first[node] + 1 != node_pages[node]) {
                direct = false;
            }
        }
        read_catalog_structures();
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

    // What the catalog holds for the whole document, each item with the page it belongs to,
    // so that a part keeps only the items of its own pages.
    std::optional<ObjectId> catalog_id;
    struct OutlineItem {
        ObjectId id;
        std::size_t page = not_a_page;  // where the item leads
        bool open = false;
        std::vector<std::size_t> kids;  // indices into `outline`
    };
    std::optional<ObjectId> outline_root;
    std::vector<OutlineItem> outline;      // outline[0] stands for the root
    std::vector<std::pair<std::string, std::size_t>> dest_names;  // tree key, page
    std::vector<const Object*> dest_values;
    std::vector<std::pair<std::string, std::size_t>> old_dests;    // Dests dictionary key, page
    struct Field {
        ObjectId id;
        std::size_t page = not_a_page;  // of the widget, when it is one
        std::vector<std::size_t> kids;  // indices into `fields`
    };
    std::vector<Field> fields;
    std::vector<std::size_t> top_fields;

private:
    std::size_t page_of(const std::optional<ObjectId>& id) const {
        if (!id) return not_a_page;
        auto found = page_index.find(*id);
        return found == page_index.end() ? not_a_page : found->second;
    }

    void read_catalog_structures() {
        const Object* root = document.trailer().get("Root");
        catalog_id = root == nullptr ? std::nullopt : root->as_reference();
        const Dictionary* catalog = catalog_id ? document.resolve_dictionary(Object::reference(*catalog_id)) : nullptr;
        if (catalog == nullptr) {
            catalog_id.reset();
            return;
        }
        const NamedDestinations names = named_destinations(document);

        if (const Object* outlines = catalog->get("Outlines"); outlines && outlines->as_reference()) {
            outline_root = outlines->as_reference();
            std::unordered_set<ObjectId, IdHash> visited{*outline_root};
            outline.push_back({*outline_root, not_a_page, true, {}});
            for (std::size_t at = 0; at < outline.size(); ++at) {
                const Dictionary* item = document.resolve_dictionary(Object::reference(outline[at].id));
                if (item == nullptr) continue;
                const Object* child = item->get("First");
                while (child != nullptr) {
                    auto id = child->as_reference();
                    if (!id || !visited.insert(*id).second) break;
                    const Dictionary* kid = document.resolve_dictionary(*child);
                    if (kid == nullptr) break;
                    const Object* count = kid->get("Count");
                    outline.push_back({*id, page_of(item_page(document, *kid, names)),
                                       count != nullptr && count->as_integer().value_or(0) > 0, {}});
                    outline[at].kids.push_back(outline.size() - 1);
                    child = kid->get("Next");
                }
            }
        }

        if (const Object* names_entry = catalog->get("Names")) {
            if (const Dictionary* names_dict = document.resolve_dictionary(*names_entry)) {
                if (const Object* dests = names_dict->get("Dests")) {
                    for (const auto& [key, value] : name_tree_entries(document, *dests)) {
                        dest_names.emplace_back(key, page_of(destination_page(document, *value, names)));
                        dest_values.push_back(value);
                    }
                }
            }
        }
        if (const Object* dests = catalog->get("Dests")) {
            if (const Dictionary* dict = document.resolve_dictionary(*dests)) {
                for (const auto& [key, value] : dict->entries()) {
                    old_dests.emplace_back(key, page_of(destination_page(document, value, names)));
                }
            }
        }

        const Object* form = catalog->get("AcroForm");
        const Dictionary* form_dict = form == nullptr ? nullptr : document.resolve_dictionary(*form);
        const Object* field_list = form_dict == nullptr ? nullptr : form_dict->get("Fields");
        field_list = field_list == nullptr ? nullptr : document.resolve(*field_list);
        if (field_list != nullptr && field_list->as_array() != nullptr) {
            // The page of each widget: the page whose Annots lists it.
            std::unordered_map<ObjectId, std::size_t, IdHash> widget_page;
            for (std::size_t page = 0; page < pages.size(); ++page) {
                const Dictionary* page_dict = document.resolve_dictionary(Object::reference(pages[page]));
                const Object* annots = page_dict == nullptr ? nullptr : page_dict->get("Annots");
                annots = annots == nullptr ? nullptr : document.resolve(*annots);
                if (annots == nullptr || annots->as_array() == nullptr) continue;
                for (const Object& annot : *annots->as_array()) {
                    if (auto id = annot.as_reference()) widget_page.emplace(*id, page);
                }
            }
            std::unordered_set<ObjectId, IdHash> visited;
            auto add = [&](const Object& entry) -> std::optional<std::size_t> {
                auto id = entry.as_reference();
                if (!id || !visited.insert(*id).second) return std::nullopt;
                auto found = widget_page.find(*id);
                fields.push_back({*id, found == widget_page.end() ? not_a_page : found->second, {}});
                return fields.size() - 1;
            };
            for (const Object& entry : *field_list->as_array()) {
                if (auto index = add(entry)) top_fields.push_back(*index);
            }
            for (std::size_t at = 0; at < fields.size(); ++at) {
                const Dictionary* field = document.resolve_dictionary(Object::reference(fields[at].id));
                const Object* kids = field == nullptr ? nullptr : field->get("Kids");
                kids = kids == nullptr ? nullptr : document.resolve(*kids);
                if (kids == nullptr || kids->as_array() == nullptr) continue;
                for (const Object& kid : *kids->as_array()) {
                    if (auto index = add(kid)) fields[at].kids.push_back(*index);
                }
            }
        }
    }
};

using Overrides = std::unordered_map<ObjectId, Object, IdHash>;

// The catalog of one part and the outline items and fields it edits, stored under their own
// ids in place of the source's: the bookmarks, named destinations and form fields of the
// part's own pages (the pages [first, end) of the source), the others left out. Items that
// lead elsewhere but hold kept items stay as headings without a destination. The structure
// tree is left out, and with it what only it gives meaning to (the bookmarks' structure
// elements, the mark that says the file is tagged): a part is not tagged, and a structure
// element would reach the whole tree and every page's elements through its parents.
Overrides part_structures(const Source& source, std::size_t first, std::size_t end) {
    Overrides overrides;
    if (!source.catalog_id) return overrides;
    const Document& document = source.document;
    auto in_part = [&](std::size_t page) { return page != not_a_page && page >= first && page < end; };
    Dictionary catalog = *document.resolve_dictionary(Object::reference(*source.catalog_id));
    catalog.erase("StructTreeRoot");
    catalog.erase("MarkInfo");

    if (source.outline_root) {
        const auto& items = source.outline;
        // Kept: leads into the part, or holds a kept item. Children stand after their parents.
        std::vector<bool> kept(items.size(), false);
        std::vector<std::int64_t> visible(items.size(), 0);
        for (std::size_t at = items.size(); at-- > 1;) {
            kept[at] = in_part(items[at].page);
            for (std::size_t kid : items[at].kids) kept[at] = kept[at] || kept[kid];
        }
        for (std::size_t at = items.size(); at-- > 0;) {
            for (std::size_t kid : items[at].kids) {
                if (kept[kid]) visible[at] += 1 + (items[kid].open ? visible[kid] : 0);
            }
        }
        if (visible[0] == 0 || document.resolve_dictionary(Object::reference(items[0].id)) == nullptr) {
            catalog.erase("Outlines");
        } else {
            for (std::size_t at = 0; at < items.size(); ++at) {
                if (at != 0 && !kept[at]) continue;
                const Dictionary* original = document.resolve_dictionary(Object::reference(items[at].id));
                if (original == nullptr) continue;
                Dictionary item;
                for (const auto& [key, value] : original->entries()) {
                    if (key == "First" || key == "Last" || key == "Count" || key == "Next" || key == "Prev" ||
                        key == "SE") {
                        continue;
                    }
                    if (at != 0 && !in_part(items[at].page) && (key == "Dest" || key == "A")) continue;
                    item.entries_mut().emplace_back(key, value);
                }
                std::vector<std::size_t> kids;
                for (std::size_t kid : items[at].kids) {
                    if (kept[kid]) kids.push_back(kid);
                }
                if (!kids.empty()) {
                    item.set("First", Object::reference(items[kids.front()].id));
                    item.set("Last", Object::reference(items[kids.back()].id));
                    item.set("Count", Object(at == 0 || items[at].open ? visible[at] : -visible[at]));
                }
                overrides.insert_or_assign(items[at].id, Object(std::move(item)));
            }
            // Siblings and parents are linked once every kept item has its edited copy.
            for (std::size_t at = 0; at < items.size(); ++at) {
                if (at != 0 && !kept[at]) continue;
                std::optional<ObjectId> previous;
                for (std::size_t kid : items[at].kids) {
                    if (!kept[kid]) continue;
                    if (!overrides.contains(items[kid].id)) continue;
                    Dictionary& dict = *overrides.at(items[kid].id).as_dictionary();
                    dict.set("Parent", Object::reference(items[at].id));
                    if (previous) {
                        dict.set("Prev", Object::reference(*previous));
                        overrides.at(*previous).as_dictionary()->set("Next", Object::reference(items[kid].id));
                    }
                    previous = items[kid].id;
                }
            }
        }
    }

    if (const Object* names_entry = catalog.get("Names")) {
        if (const Dictionary* names = document.resolve_dictionary(*names_entry); names && names->contains("Dests")) {
            Dictionary edited = *names;
            std::vector<std::size_t> kept;
            for (std::size_t i = 0; i < source.dest_names.size(); ++i) {
                if (in_part(source.dest_names[i].second)) kept.push_back(i);
            }
            if (kept.empty()) {
                edited.erase("Dests");
            } else {
                // One leaf holds them all, in the byte order a name tree needs.
                std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
                    return source.dest_names[a].first < source.dest_names[b].first;
                });
                Array leaf;
                leaf.reserve(2 * kept.size());
                for (std::size_t i : kept) {
                    leaf.push_back(Object::string(source.dest_names[i].first));
                    leaf.push_back(*source.dest_values[i]);
                }
                edited.set("Dests", Object(Dictionary{{"Names", Object(std::move(leaf))}}));
            }
            if (auto id = names_entry->as_reference()) {
                overrides.insert_or_assign(*id, Object(std::move(edited)));
            } else {
                catalog.set("Names", Object(std::move(edited)));
            }
        }
    }
    if (const Object* dests = catalog.get("Dests")) {
        if (const Dictionary* dict = document.resolve_dictionary(*dests)) {
            Dictionary edited;
            for (std::size_t i = 0; i < source.old_dests.size() && i < dict->size(); ++i) {
                if (in_part(source.old_dests[i].second)) edited.entries_mut().push_back(dict->entries()[i]);
            }
            if (edited.empty()) {
                catalog.erase("Dests");
            } else if (auto id = dests->as_reference()) {
                overrides.insert_or_assign(*id, Object(std::move(edited)));
            } else {
                catalog.set("Dests", Object(std::move(edited)));
            }
        }
    }

    if (const Object* form = catalog.get("AcroForm"); form != nullptr && !source.fields.empty()) {
        const auto& fields = source.fields;
        std::vector<bool> kept(fields.size(), false);
        for (std::size_t at = fields.size(); at-- > 0;) {
            kept[at] = in_part(fields[at].page);
            for (std::size_t kid : fields[at].kids) kept[at] = kept[at] || kept[kid];
        }
        Array top;
        for (std::size_t index : source.top_fields) {
            if (kept[index]) top.push_back(Object::reference(fields[index].id));
        }
        if (top.empty()) {
            catalog.erase("AcroForm");
        } else {
            for (std::size_t at = 0; at < fields.size(); ++at) {
                if (!kept[at] || fields[at].kids.empty()) continue;
                Array kids;
                for (std::size_t kid : fields[at].kids) {
                    if (kept[kid]) kids.push_back(Object::reference(fields[kid].id));
                }
                if (kids.size() == fields[at].kids.size()) continue;
                Dictionary field = *document.resolve_dictionary(Object::reference(fields[at].id));
                if (Object* entry = field.get_mut("Kids")) *entry = Object(std::move(kids));
                overrides.insert_or_assign(fields[at].id, Object(std::move(field)));
            }
            Dictionary edited = *document.resolve_dictionary(*form);
            if (Object* entry = edited.get_mut("Fields")) *entry = Object(std::move(top));
            if (auto id = form->as_reference()) {
                overrides.insert_or_assign(*id, Object(std::move(edited)));
            } else {
                catalog.set("AcroForm", Object(std::move(edited)));
            }
        }
    }

    overrides.insert_or_assign(*source.catalog_id, Object(std::move(catalog)));
    return overrides;
}

// What a whole copy of the source keeps once the pages outside the range are deleted and the
// unreachable objects dropped: the objects reachable from the trailer when the deleted pages
// are taken as absent. Copying only these, plus an empty stand-in for each deleted page so
// that the page tree numbers its pages as before, and then deleting and pruning as usual,
// writes the same file without copying the whole document once per range.
Document copy_for_range(const Source& source, const PageRange& range,
                        const std::vector<std::uint32_t>& unwanted, Overrides overrides) {
    // Only what delete_pages removes is absent: an untyped entry of Kids stays for whatever
    // else uses it.
    auto deleted = [&](ObjectId id) {
        auto found = source.page_index.find(id);
        return found != source.page_index.end() &&
               (found->second + 1 < range.start || found->second + 1 > range.end) &&
               Document::is_typed_page(source.document.get(id));
    };

    const Document& document = source.document;
    Document copy = Document::create(document.version());
    copy.trailer_mut() = document.trailer();
    std::unordered_set<ObjectId, IdHash> reached;
    walk_reachable(document.trailer(), reached, [&](ObjectId id) -> const Object* {
        if (deleted(id)) return nullptr;
        // An edited object is the part's own, and each id is reached once: it moves.
        if (auto edited = overrides.find(id); edited != overrides.end()) {
            copy.store(id, std::move(edited->second));
            return copy.get(id);
        }
        const Object* target = document.get(id);
        if (target != nullptr) copy.store(id, *target);
        return target;
    });
    // A typed page in place of each one left out, so that the tree numbers its pages as
    // before and the deletion removes it.
    for (std::uint32_t number : unwanted) {
        const ObjectId id = source.pages[number - 1];
        if (copy.get(id) == nullptr) copy.store(id, Object(Dictionary{{"Type", Object::name("Page")}}));
    }
    copy.set_max_object_number(document.max_object_number());

    copy.delete_pages(unwanted);
    copy.remove_unreachable();
    return copy;
}

// The same file as copy_for_range gives, made in one pass: the walk of the source tree stands
// in for the walk of the copy, and each tree node is copied as the deletion leaves it (deleted
// pages out of every Kids array, Count for each node that lost pages), so that only what the
// edited nodes still reach is copied and nothing needs pruning afterwards.
Document copy_range(const Source& source, const PageRange& range, Overrides overrides) {
    const std::size_t first = range.start - 1;
    const std::size_t end = range.end;  // one past the last page, 0-based
    // As in copy_for_range: an untyped entry leaves the Kids but is copied where it is used.
    auto deleted = [&](ObjectId id) {
        auto found = source.page_index.find(id);
        return found != source.page_index.end() && (found->second < first || found->second >= end) &&
               Document::is_typed_page(source.document.get(id));
    };

    const Document& document = source.document;
    Document copy = Document::create(document.version());
    copy.trailer_mut() = document.trailer();
    std::unordered_set<ObjectId, IdHash> reached;
    walk_reachable(copy.trailer(), reached, [&](ObjectId id) -> const Object* {
        if (deleted(id)) return nullptr;
        auto overridden = overrides.find(id);
        const Object* target = overridden != overrides.end() ? &overridden->second : document.get(id);
        if (target == nullptr) return nullptr;
        auto node = source.node_index.find(id);
        if (node == source.node_index.end()) {
            // An edited object is the part's own, and each id is reached once: it moves.
            if (overridden != overrides.end()) {
                copy.store(id, std::move(overridden->second));
                return copy.get(id);
            }
            copy.store(id, *target);
            return target;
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
        // Whatever the source's Count said, the number of pages the part keeps below.
        if (Object* count = edited.get_mut("Count")) {
            if (count->as_integer() != static_cast<std::int64_t>(remaining)) *count = Object(remaining);
        } else {
            edited.set("Count", Object(remaining));
        }
        copy.store(id, Object(std::move(edited)));
        return copy.get(id);
    });
    copy.set_max_object_number(document.max_object_number());
    return copy;
}

}  // namespace

namespace {

// The stem of a part's name: the source's final component without its last extension, as its
// own bytes (so that two sources never share the names of their parts), without the leading
// dots that would hide the parts.
std::filesystem::path part_stem(const std::filesystem::path& source) {
    std::filesystem::path::string_type stem = source.filename().stem().native();
    const auto dots = stem.find_first_not_of(std::filesystem::path::value_type('.'));
    stem.erase(0, dots == stem.npos ? stem.size() : dots);
    return std::filesystem::path(stem);
}

}  // namespace

std::vector<std::filesystem::path> split_part_paths(const std::filesystem::path& source, std::size_t count,
                                                    const std::filesystem::path& folder) {
    const std::filesystem::path stem = part_stem(source);
    std::vector<std::filesystem::path> paths;
    paths.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        std::filesystem::path name = stem;
        name += fmt::format("_{}.pdf", k);
        paths.push_back(folder / name);
    }
    return paths;
}

static std::expected<std::vector<std::filesystem::path>, std::string> split_unguarded(
    const std::filesystem::path& source, std::span<const PageRange> ranges,
    const std::filesystem::path& folder) {
    auto document = Document::load(source);
    if (!document) return std::unexpected(fmt::format("Error loading PDF: {}", document.error()));
    const Source loaded(std::move(*document));
    const auto total = static_cast<std::uint32_t>(loaded.pages.size());

    std::vector<std::uint32_t> unwanted;
    auto cut = [&](const PageRange& range) {
        Overrides overrides = part_structures(loaded, range.start - 1, range.end);
        if (loaded.direct) return copy_range(loaded, range, std::move(overrides));
        unwanted.clear();
        for (std::uint32_t page = 1; page < range.start; ++page) unwanted.push_back(page);
        for (auto page = static_cast<std::uint32_t>(range.end) + 1; page <= total && page != 0; ++page) {
            unwanted.push_back(page);
        }
        return copy_for_range(loaded, range, unwanted, std::move(overrides));
    };

    // Every name is known, and known to be its own, before the first part is written.
    std::vector<std::filesystem::path> paths = split_part_paths(source, ranges.size(), folder);
    {
        std::vector<std::filesystem::path> sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        if (auto twin = std::adjacent_find(sorted.begin(), sorted.end()); twin != sorted.end()) {
            return std::unexpected(fmt::format("Error saving split PDF: two parts would be named {}",
                                               platform::display_file_name(*twin)));
        }
    }

    // Every part is written before any takes its place; the batch flushes them once and
    // renames them in order, and a failure removes those not yet renamed.
    platform::AtomicBatch batch;
    // One buffer for every file: its capacity carries over from range to range.
    std::string bytes;
    for (const PageRange& range : ranges) {
        if (range.start == 0 || range.end < range.start || range.end > total) {
            // The parts of the ranges before stay, as when each was written at once.
            if (auto done = batch.commit(); !done) {
                return std::unexpected(fmt::format("Error saving split PDF: {}", done.error()));
            }
            return std::unexpected(fmt::format("Invalid page range: {}-{} (total pages: {})",
                                               range.start, range.end, total));
        }
        // The copy is gone once its bytes are made.
        if (auto done = cut(range).serialize_into(bytes); !done) {
            return std::unexpected(fmt::format("Error saving split PDF: {}", done.error()));
        }
        if (auto done = batch.add(paths[batch.size()], bytes); !done) {
            return std::unexpected(fmt::format("Error saving split PDF: {}", done.error()));
        }
    }
    if (auto done = batch.commit(); !done) {
        return std::unexpected(fmt::format("Error saving split PDF: {}", done.error()));
    }
    return paths;
}

std::expected<std::vector<std::filesystem::path>, std::string> split_pdf(const std::filesystem::path& source,
                                                                         std::span<const PageRange> ranges,
                                                                         const std::filesystem::path& folder) {
    static const std::string no_memory = "Not enough memory to split the PDF";
    return ending_allocation_failure(no_memory, [&] { return split_unguarded(source, ranges, folder); });
}

}  // namespace trovik::pdf
