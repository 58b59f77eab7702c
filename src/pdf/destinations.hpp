#pragma once
// Where links, bookmarks and named destinations lead, for the operations that move pages
// between documents. Every walk here is a loop over a visited set, so that the depth and the
// cycles of a file's trees cost no stack.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/model/document.hpp"

namespace trovik::pdf {

// The leaves of a name tree (Names arrays reached through Kids), in tree order; a key that
// is not a string is passed over.
std::vector<std::pair<std::string, const Object*>> name_tree_entries(const Document& document,
                                                                     const Object& root);

// The named destinations of a document: the catalog's Names/Dests tree (string keys) and its
// old-style Dests dictionary (name keys); the tree wins where both hold a name.
// Looked up by the bytes of a name or a string as they are held, without a copy.
struct DestinationNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using NamedDestinations = std::unordered_map<std::string, const Object*, DestinationNameHash, std::equal_to<>>;
NamedDestinations named_destinations(const Document& document);

// The catalog, or nullptr.
const Dictionary* catalog_of(const Document& document);

// The explicit destination a destination stands for: the array itself, the D of a
// dictionary, or what a name or string names; nullptr when it leads nowhere.
const Array* explicit_destination(const Document& document, const Object& destination,
                                  const NamedDestinations& names);

// The page an explicit destination, a destination of any form, an outline item (Dest, or a
// GoTo action's D) or a link leads to, when it is a page reference.
std::optional<ObjectId> destination_page(const Document& document, const Object& destination,
                                         const NamedDestinations& names);
std::optional<ObjectId> item_page(const Document& document, const Dictionary& item,
                                  const NamedDestinations& names);

}  // namespace trovik::pdf
