#pragma once
// The page tree as Document::page_map walks it, for operations that need more than the page
// order (which node each page and node was reached from).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

#include "pdf/model/document.hpp"

namespace trovik::pdf {

struct ObjectIdHash {
    std::size_t operator()(ObjectId id) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
    }
};

// Every node and page once, in the order of the walk; parents are indices into `nodes`.
// Pages reached below a node are consecutive in `pages` (the walk goes depth first).
struct PageTree {
    static constexpr std::size_t no_node = static_cast<std::size_t>(-1);
    std::vector<ObjectId> pages;
    std::vector<std::size_t> page_parent;
    std::vector<ObjectId> nodes;
    std::vector<std::size_t> node_parent;
};

PageTree walk_page_tree(const Document& document);

// The first broken link from the trailer to the page-tree root, for an operation that rewrites
// the catalog or the root and so needs both as indirect objects.
enum class CatalogDefect : std::uint8_t {
    NoRoot,                // the trailer has no Root
    RootNotReference,      // Root is a direct object
    CatalogMissing,        // Root leads to no object
    CatalogNotDictionary,
    NoPages,               // the catalog has no Pages
    PagesNotReference,     // Pages is a direct object
};
struct CatalogPages {
    ObjectId catalog;
    ObjectId pages;
};
std::expected<CatalogPages, CatalogDefect> catalog_pages(const Document& document);

}  // namespace trovik::pdf
