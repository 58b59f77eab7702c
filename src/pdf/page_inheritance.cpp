/*
 * Writes inheritable page entries into the pages themselves so that they survive a change of
 * parent. inline_inherited_attributes walks each page's Parent chain through one shared
 * NearestHolders cache and copies what the page lacks. keep_own_defaults then blocks what a new
 * parent would wrongly pass down, so it must run after the inlining.
 */
#include "pdf/page_inheritance.hpp"

#include <optional>
#include <string>
#include <utility>

namespace trovik::pdf {

namespace {

// A null value counts as absent, so a page with a null entry still inherits it and gets the
// default rules below.
bool lacks(const Dictionary& dictionary, std::string_view key) {
    const Object* value = dictionary.get(key);
    return value == nullptr || value->is_null();
}

}  // namespace

void inline_inherited_attributes(Document& document, std::span<const ObjectId> pages) {
    // One cache serves the whole call, so pages that share ancestors walk each node only once.
    NearestHolders<inheritable_page_keys.size()> nearest;
    // The chain ends at a Parent that is not a reference, that names no object, or that is not a
    // dictionary.
    auto parent = [&](const Dictionary& node) -> const Dictionary* {
        const Object* entry = node.get("Parent");
        const std::optional<ObjectId> id = entry == nullptr ? std::nullopt : entry->as_reference();
        const Object* object = id ? document.get(*id) : nullptr;
        return object == nullptr ? nullptr : object->as_dictionary();
    };
    auto holds = [](const Dictionary& node, std::size_t key) { return !lacks(node, inheritable_page_keys[key]); };
    for (ObjectId page : pages) {
        Object* page_object = document.get_mut(page);
        Dictionary* target = page_object == nullptr ? nullptr : page_object->as_dictionary();
        if (target == nullptr) continue;
        // The page holds what it does not lack, so only what it lacks comes from above.
        const auto found = nearest.find(*target, parent, holds);
        for (std::size_t i = 0; i < inheritable_page_keys.size(); ++i) {
            // found[i] == target means the page already holds entry i, and nullptr means no
            // ancestor holds it; in both cases the page is left as it is.
            if (found[i] == nullptr || found[i] == target) continue;
            Object value = *found[i]->get(inheritable_page_keys[i]);
            target->set(std::string(inheritable_page_keys[i]), std::move(value));
        }
    }
}

void keep_own_defaults(Dictionary& page, const Dictionary& new_parent) {
    // This is set whether or not the new parent has one, so the CropBox rule below always finds a
    // MediaBox to copy.
    if (lacks(page, "MediaBox")) page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
    // Writing 0 keeps the page upright: without it, a page moved under a parent with Rotate 90
    // would turn.
    if (lacks(page, "Rotate") && !lacks(new_parent, "Rotate")) page.set("Rotate", Object(0));
    if (lacks(page, "CropBox") && !lacks(new_parent, "CropBox") && !lacks(page, "MediaBox")) {
        page.set("CropBox", *page.get("MediaBox"));
    }
    // An empty dictionary stands for "no resources", so the parent's fonts and images are not
    // picked up.
    if (lacks(page, "Resources") && !lacks(new_parent, "Resources")) page.set("Resources", Object(Dictionary{}));
}

}  // namespace trovik::pdf
