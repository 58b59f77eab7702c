#include "pdf/page_inheritance.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace trovik::pdf {

namespace {

bool lacks(const Dictionary& dictionary, std::string_view key) {
    const Object* value = dictionary.get(key);
    return value == nullptr || value->is_null();
}

}  // namespace

void inline_inherited_attributes(Document& document, ObjectId page) {
    const Object* page_object = document.get(page);
    const Dictionary* page_dict = page_object ? page_object->as_dictionary() : nullptr;
    if (page_dict == nullptr) return;

    std::array<std::optional<Object>, inheritable_page_keys.size()> found;
    std::size_t missing = 0;
    std::array<bool, inheritable_page_keys.size()> wanted{};
    for (std::size_t i = 0; i < inheritable_page_keys.size(); ++i) {
        wanted[i] = lacks(*page_dict, inheritable_page_keys[i]);
        if (wanted[i]) ++missing;
    }

    std::set<ObjectId> visited{page};
    const Object* parent = page_dict->get("Parent");
    while (missing > 0 && parent != nullptr) {
        auto parent_id = parent->as_reference();
        if (!parent_id || !visited.insert(*parent_id).second) break;
        const Object* node = document.get(*parent_id);
        const Dictionary* node_dict = node ? node->as_dictionary() : nullptr;
        if (node_dict == nullptr) break;
        for (std::size_t i = 0; i < inheritable_page_keys.size(); ++i) {
            if (!wanted[i] || found[i]) continue;
            if (lacks(*node_dict, inheritable_page_keys[i])) continue;
            found[i] = *node_dict->get(inheritable_page_keys[i]);
            --missing;
        }
        parent = node_dict->get("Parent");
    }

    Dictionary* target = document.get_mut(page)->as_dictionary();
    for (std::size_t i = 0; i < inheritable_page_keys.size(); ++i) {
        if (found[i]) target->set(std::string(inheritable_page_keys[i]), std::move(*found[i]));
    }
}

void keep_own_defaults(Dictionary& page, const Dictionary& new_parent) {
    if (lacks(page, "Rotate") && !lacks(new_parent, "Rotate")) page.set("Rotate", Object(0));
    if (lacks(page, "CropBox") && !lacks(new_parent, "CropBox") && !lacks(page, "MediaBox")) {
        page.set("CropBox", *page.get("MediaBox"));
    }
    if (lacks(page, "Resources") && !lacks(new_parent, "Resources")) page.set("Resources", Object(Dictionary{}));
}

}  // namespace trovik::pdf
