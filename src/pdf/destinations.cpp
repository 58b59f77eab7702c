/*
 * Resolves where named destinations, outline items and links point. name_tree_entries flattens a
 * name tree using an explicit stack and a set of visited references. named_destinations feeds the
 * catalog's Names/Dests tree and then its Dests dictionary into one map. explicit_destination
 * follows a destination through dictionary D entries and lookups in that map until it reaches an
 * array, whose first element destination_page and item_page read as the page.
 */
#include "pdf/destinations.hpp"

#include <unordered_set>

#include "pdf/model/page_tree.hpp"

namespace trovik::pdf {

std::vector<std::pair<std::string, const Object*>> name_tree_entries(const Document& document,
                                                                     const Object& root) {
    std::vector<std::pair<std::string, const Object*>> entries;
    std::unordered_set<ObjectId, ObjectIdHash> visited;
    std::vector<const Object*> pending{&root};
    while (!pending.empty()) {
        const Object* node = pending.back();
        pending.pop_back();
        // A reference already visited is skipped, which ends cycles and shared subtrees.
        if (auto id = node->as_reference(); id && !visited.insert(*id).second) continue;
        const Dictionary* dict = document.resolve_dictionary(*node);
        if (dict == nullptr) continue;
        if (const Object* names = dict->get("Names")) {
            if (const Object* resolved = document.resolve(*names); resolved && resolved->as_array()) {
                const Array& array = *resolved->as_array();
                // Names holds key and value pairs; a last key without a value is dropped.
                for (std::size_t i = 0; i + 1 < array.size(); i += 2) {
                    const Object* key = document.resolve(array[i]);
                    if (key == nullptr || key->as_string() == nullptr) continue;
                    // The value stays unresolved, pointing into the document's array;
                    // explicit_destination resolves it when it is used.
                    entries.emplace_back(key->as_string()->bytes, &array[i + 1]);
                }
            }
        }
        if (const Object* kids = dict->get("Kids")) {
            if (const Object* resolved = document.resolve(*kids); resolved && resolved->as_array()) {
                const Array& array = *resolved->as_array();
                // Kids are pushed last first, so the first kid is popped next: Kids [A B C] are
                // visited A, B, C, which keeps the entries in tree order.
                for (auto kid = array.rbegin(); kid != array.rend(); ++kid) pending.push_back(&*kid);
            }
        }
    }
    return entries;
}

const Dictionary* catalog_of(const Document& document) {
    const Object* root = document.trailer().get("Root");
    return root == nullptr ? nullptr : document.resolve_dictionary(*root);
}

NamedDestinations named_destinations(const Document& document) {
    NamedDestinations found;
    const Dictionary* catalog = catalog_of(document);
    if (catalog == nullptr) return found;
    if (const Object* names = catalog->get("Names")) {
        if (const Dictionary* names_dict = document.resolve_dictionary(*names)) {
            if (const Object* dests = names_dict->get("Dests")) {
                // emplace keeps the first entry for a key, so within the tree the earliest wins,
                // and the tree wins over the Dests dictionary.
                for (const auto& [key, value] : name_tree_entries(document, *dests)) found.emplace(key, value);
            }
        }
    }
    if (const Object* dests = catalog->get("Dests")) {
        if (const Dictionary* dict = document.resolve_dictionary(*dests)) {
            for (const auto& [key, value] : dict->entries()) found.emplace(key, &value);
        }
    }
    return found;
}

const Array* explicit_destination(const Document& document, const Object& destination,
                                  const NamedDestinations& names) {
    const Object* current = &destination;
    // A name may lead to a dictionary whose D is again a name; a few steps end any chain.
    for (int step = 0; step < 8 && current != nullptr; ++step) {
        current = document.resolve(*current);
        if (current == nullptr) return nullptr;
        if (const Array* array = current->as_array()) return array;
        if (const Dictionary* dict = current->as_dictionary()) {
            current = dict->get("D");
            continue;
        }
        std::optional<std::string_view> key;
        if (const String* string = current->as_string()) key = string->bytes.view();
        if (const Name* name = current->as_name()) key = name->bytes.view();
        // Anything but an array, a dictionary, a string or a name leads nowhere.
        if (!key) return nullptr;
        auto found = names.find(*key);
        current = found == names.end() ? nullptr : found->second;
    }
    // Eight steps without reaching an array, as with a name that names itself, give nullptr.
    return nullptr;
}

std::optional<ObjectId> destination_page(const Document& document, const Object& destination,
                                         const NamedDestinations& names) {
    const Array* array = explicit_destination(document, destination, names);
    if (array == nullptr || array->empty()) return std::nullopt;
    // Only a reference counts, so a page stored as an integer gives no page.
    return (*array)[0].as_reference();
}

std::optional<ObjectId> item_page(const Document& document, const Dictionary& item,
                                  const NamedDestinations& names) {
    // Dest is used whenever it is present, even if it leads nowhere; only without it is an A
    // action read.
    if (const Object* dest = item.get("Dest")) return destination_page(document, *dest, names);
    const Object* action = item.get("A");
    const Dictionary* action_dict = action == nullptr ? nullptr : document.resolve_dictionary(*action);
    if (action_dict == nullptr) return std::nullopt;
    const Object* kind = action_dict->get("S");
    if (kind == nullptr || !kind->is_name("GoTo")) return std::nullopt;
    const Object* dest = action_dict->get("D");
    return dest == nullptr ? std::nullopt : destination_page(document, *dest, names);
}

}  // namespace trovik::pdf
