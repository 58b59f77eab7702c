/*
 * Holds a PDF's objects by id together with its trailer and version. It offers lookup, storage
 * under new ids, reference resolution and page-level edits. walk_page_tree flattens the page tree
 * into pages and nodes that carry parent indices; delete_pages uses that layout to drop pages,
 * prune every Kids array and rewrite each Count. remove_unreachable keeps only the objects reached
 * from the trailer. page_content joins a page's content streams within a byte budget. store raises
 * max_object_number_ to each number it stores, and store_next takes the number after it.
 */
#include "pdf/model/document.hpp"

#include "pdf/model/page_tree.hpp"
#include "pdf/model/references.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace trovik::pdf {

// Only the version is set here; everything else keeps its default.
Document Document::create(std::string version) {
    Document document;
    document.version_ = std::move(version);
    return document;
}

const Object* Document::get(ObjectId id) const {
    auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : &found->second;
}

Object* Document::get_mut(ObjectId id) {
    auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : &found->second;
}

// Replaces any object already stored under the id, and raises max_object_number_ when needed, so a
// following store_next picks a higher number.
void Document::store(ObjectId id, Object object) {
    objects_.insert_or_assign(id, std::move(object));
    if (id.number > max_object_number_) max_object_number_ = id.number;
}

// New objects get generation 0 and the number after the highest one recorded, e.g. 13 after
// objects up to 12.
ObjectId Document::store_next(Object object) {
    ObjectId id{max_object_number_ + 1, 0};
    store(id, std::move(object));
    return id;
}

void Document::set_max_object_number(std::uint32_t number) {
    // The recorded maximum never drops below the number of the last key in the map, so a smaller
    // number passed in is raised to it; an empty store takes the number as it is.
    std::uint32_t in_use = objects_.empty() ? 0 : objects_.rbegin()->first.number;
    max_object_number_ = std::max(number, in_use);
}

const Object* Document::resolve(const Object& object) const {
    const Object* current = &object;
    // A reference to a reference is legal but rare; the bound stops a loop of them.
    for (int step = 0; step < 32; ++step) {
        std::optional<ObjectId> id = current->as_reference();
        if (!id) return current;
        current = get(*id);
        if (current == nullptr) return nullptr;
    }
    return nullptr;
}

const Dictionary* Document::resolve_dictionary(const Object& object) const {
    const Object* resolved = resolve(object);
    // A stream counts through its dictionary, so callers read either kind the same way.
    return resolved == nullptr ? nullptr : resolved->dictionary_or_stream_dict();
}

namespace {

constexpr std::size_t no_node = PageTree::no_node;

enum class Kind { Node, Leaf, Other };

// A Type of /Pages or /Page decides first. Otherwise a Kids array makes a node whatever the Type
// is, a missing or non-name Type makes a page, and any other named Type is left out of the tree.
Kind kind_of(const Dictionary& dict) {
    const Object* type = dict.get("Type");
    if (type != nullptr && type->is_name("Pages")) return Kind::Node;
    if (type != nullptr && type->is_name("Page")) return Kind::Leaf;
    const Object* kids = dict.get("Kids");
    if (kids != nullptr && kids->is_array()) return Kind::Node;
    if (type == nullptr || !type->is_name()) return Kind::Leaf;
    return Kind::Other;
}

}  // namespace

// Stricter than walk_page_tree: Root and Pages must be direct references and the catalog must
// exist as a dictionary, with each failure naming its own defect. The Pages object itself is not
// looked up.
std::expected<CatalogPages, CatalogDefect> catalog_pages(const Document& document) {
    const Object* root = document.trailer().get("Root");
    if (root == nullptr) return std::unexpected(CatalogDefect::NoRoot);
    const std::optional<ObjectId> catalog_id = root->as_reference();
    if (!catalog_id) return std::unexpected(CatalogDefect::RootNotReference);
    const Object* catalog = document.get(*catalog_id);
    if (catalog == nullptr) return std::unexpected(CatalogDefect::CatalogMissing);
    const Dictionary* catalog_dict = catalog->as_dictionary();
    if (catalog_dict == nullptr) return std::unexpected(CatalogDefect::CatalogNotDictionary);
    const Object* pages = catalog_dict->get("Pages");
    if (pages == nullptr) return std::unexpected(CatalogDefect::NoPages);
    const std::optional<ObjectId> pages_id = pages->as_reference();
    if (!pages_id) return std::unexpected(CatalogDefect::PagesNotReference);
    return CatalogPages{*catalog_id, *pages_id};
}

PageTree walk_page_tree(const Document& document) {
    PageTree tree;
    // A missing or malformed Root, catalog or Pages entry gives an empty tree rather than an
    // error.
    const Object* root = document.trailer().get("Root");
    if (root == nullptr) return tree;
    const Object* catalog = document.resolve(*root);
    if (catalog == nullptr || !catalog->is_dictionary()) return tree;
    const Object* pages = catalog->as_dictionary()->get("Pages");
    if (pages == nullptr || !pages->is_reference()) return tree;

    // Iterative, so that a deep chain of nodes cannot exhaust the stack; each object is taken
    // once, so that cycles and shared subtrees end.
    std::vector<std::pair<ObjectId, std::size_t>> stack{{*pages->as_reference(), no_node}};
    std::unordered_set<ObjectId, ObjectIdHash> visited;
    while (!stack.empty()) {
        // Each stack entry pairs an object with the index in nodes of the node that listed it, or
        // no_node for the root.
        auto [id, parent] = stack.back();
        stack.pop_back();
        // An id seen before, through a cycle or a second parent, is dropped, so each page appears
        // once, under the first parent that reached it.
        if (!visited.insert(id).second) continue;
        const Object* object = document.get(id);
        const Dictionary* dict = object == nullptr ? nullptr : object->as_dictionary();
        // Missing objects and objects that are not dictionaries are passed over.
        if (dict == nullptr) continue;
        switch (kind_of(*dict)) {
        case Kind::Leaf:
            tree.pages.push_back(id);
            tree.page_parent.push_back(parent);
            break;
        case Kind::Node: {
            // index is this node's position in nodes; its kids record it as their parent.
            std::size_t index = tree.nodes.size();
            tree.nodes.push_back(id);
            tree.node_parent.push_back(parent);
            const Object* kids = dict->get("Kids");
            const Array* array = kids == nullptr ? nullptr : kids->as_array();
            if (array == nullptr) break;
            // Kids are pushed in reverse so they pop in array order, which keeps pages in reading
            // order. Entries that are not references are ignored.
            for (auto kid = array->rbegin(); kid != array->rend(); ++kid) {
                if (auto kid_id = kid->as_reference()) stack.emplace_back(*kid_id, index);
            }
            break;
        }
        case Kind::Other: break;
        }
    }
    return tree;
}

// The page ids in reading order.
std::vector<ObjectId> Document::page_map() const { return walk_page_tree(*this).pages; }

// page_numbers are 1-based over the walked order. 0 and numbers past the last page are ignored,
// and a number given twice deletes only once.
void Document::delete_pages(std::span<const std::uint32_t> page_numbers) {
    PageTree tree = walk_page_tree(*this);
    std::vector<bool> deleted(tree.pages.size(), false);
    std::unordered_set<ObjectId, ObjectIdHash> deleted_ids;
    for (std::uint32_t number : page_numbers) {
        if (number == 0 || number > tree.pages.size()) continue;
        deleted[number - 1] = true;
        deleted_ids.insert(tree.pages[number - 1]);
    }

    // Pages left below each node; children stand after their parents in `nodes`, so one pass
    // from the end sums them whatever the depth.
    std::vector<std::int64_t> remaining(tree.nodes.size(), 0);
    for (std::size_t page = 0; page < tree.pages.size(); ++page) {
        // Example: a root with kids A, holding two pages, and B, holding one. Deleting page 1
        // gives A 1 and B 1, and the pass below adds both into the root for a total of 2.
        if (!deleted[page] && tree.page_parent[page] != no_node) ++remaining[tree.page_parent[page]];
    }
    for (std::size_t node = tree.nodes.size(); node-- > 0;) {
        if (tree.node_parent[node] != no_node) remaining[tree.node_parent[node]] += remaining[node];
    }

    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        Object* object = get_mut(tree.nodes[node]);
        Dictionary* dict = object == nullptr ? nullptr : object->as_dictionary();
        if (dict == nullptr) continue;
        // A deleted page leaves every Kids array that lists it, not only the one it was
        // found under, so that no node keeps a reference to a removed page.
        if (Object* kids = dict->get_mut("Kids"); kids != nullptr && kids->is_array()) {
            erase_if(*kids->as_array(), [&](const Object& kid) {
                auto id = kid.as_reference();
                return id && deleted_ids.contains(*id);
            });
        }
        // Whatever Count said before, the true number.
        if (Object* count = dict->get_mut("Count")) {
            // Count is rewritten only when it differs or is not an integer; a node that lacks
            // Count gets one.
            if (count->as_integer() != remaining[node]) *count = Object(remaining[node]);
        } else {
            dict->set("Count", Object(remaining[node]));
        }
    }
    for (std::size_t page = 0; page < tree.pages.size(); ++page) {
        // Only objects typed /Page are erased. An untyped leaf is removed from the Kids arrays but
        // stays in the store.
        if (deleted[page] && is_typed_page(get(tree.pages[page]))) objects_.erase(tree.pages[page]);
    }
}

// True only for a dictionary whose Type is the name Page.
bool Document::is_typed_page(const Object* object) {
    const Dictionary* dict = object == nullptr ? nullptr : object->as_dictionary();
    const Object* type = dict == nullptr ? nullptr : dict->get("Type");
    return type != nullptr && type->is_name("Page");
}

std::vector<ObjectId> Document::remove_unreachable() {
    std::unordered_set<ObjectId, ObjectIdHash> reached;
    reached.reserve(objects_.size());
    // The walk starts at the trailer and looks targets up through get.
    walk_reachable(trailer_, reached, [&](ObjectId id) { return get(id); });
    std::vector<ObjectId> removed;
    // Erasing through the returned iterator keeps the loop valid; removed lists the erased ids in
    // map order.
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (reached.contains(it->first)) {
            ++it;
        } else {
            removed.push_back(it->first);
            it = objects_.erase(it);
        }
    }
    return removed;
}

std::string Document::page_content(ObjectId page) const {
    // The largest size_t as the budget leaves no practical limit, and only the bytes are returned.
    return page_content(page, std::numeric_limits<std::size_t>::max()).bytes;
}

Document::PageContent Document::page_content(ObjectId page, std::size_t budget) const {
    PageContent content;
    const Object* object = get(page);
    const Dictionary* dict = object == nullptr ? nullptr : object->as_dictionary();
    const Object* contents = dict == nullptr ? nullptr : dict->get("Contents");
    // A page with no Contents, or whose Contents reference leads nowhere, gives empty content with
    // no flags set.
    if (contents == nullptr) return content;
    contents = resolve(*contents);
    if (contents == nullptr) return content;

    // False once the budget is spent.
    auto add = [&](const Object& item, bool separate) {
        const Object* resolved = resolve(item);
        const Stream* stream = resolved == nullptr ? nullptr : resolved->as_stream();
        if (stream == nullptr) return true;
        // left is what the budget still allows. A separating newline takes one byte of it, so with
        // a budget of 10 and a 6-byte first stream, the second stream may use 3.
        const std::size_t left = budget - content.bytes.size();
        if (separate && left == 0) {
            content.over_budget = true;
            return false;
        }
        // The decoder gets the same limit, and its result is checked again in case it returns more
        // than that.
        StreamData data = content_stream_data(*stream, separate ? left - 1 : left);
        if (data.over_budget || data.bytes.size() > (separate ? left - 1 : left)) {
            content.over_budget = true;
            return false;
        }
        content.undecoded = content.undecoded || !data.decoded;
        // Streams of one page may split only between tokens; the break keeps the last
        // token of one from running into the first of the next.
        if (separate) content.bytes += '\n';
        // The first piece is moved in rather than appended.
        if (content.bytes.empty()) {
            content.bytes = std::move(data.bytes);
        } else {
            content.bytes += data.bytes;
        }
        return true;
    };
    if (contents->is_stream()) {
        add(*contents, false);
    } else if (const Array* array = contents->as_array()) {
        bool first = true;
        // Items that do not resolve to streams are skipped and do not count as the first, so no
        // newline comes before the first real stream.
        for (const Object& item : *array) {
            const Object* resolved = resolve(item);
            if (resolved == nullptr || !resolved->is_stream()) continue;
            if (!add(*resolved, !first)) break;
            first = false;
        }
    }
    // When over budget, the partial bytes are dropped, and callers see only the over_budget and
    // undecoded flags.
    if (content.over_budget) content.bytes.clear();
    return content;
}

Object Document::make_stream(Dictionary dict, std::string data) {
    // Length is always set from the data, replacing any value already in dict.
    dict.set("Length", Object(static_cast<std::int64_t>(data.size())));
    return Object(Stream{std::move(dict), std::move(data)});
}


}  // namespace trovik::pdf
