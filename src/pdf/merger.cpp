#include "pdf/merger.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/model/document.hpp"
#include "pdf/page_inheritance.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

void remap_references(Object& object, const ObjectIdMap& map) {
    if (auto* id = std::get_if<ObjectId>(&object.value())) {
        if (auto it = map.find(*id); it != map.end()) *id = it->second;
    } else if (auto* array = object.as_array()) {
        for (auto& element : *array) remap_references(element, map);
    } else if (auto* dictionary = object.as_dictionary()) {
        for (auto& [key, value] : dictionary->entries_mut()) remap_references(value, map);
    } else if (auto* stream = object.as_stream()) {
        for (auto& [key, value] : stream->dict.entries_mut()) remap_references(value, map);
    }
}

namespace {

std::string load_error(const std::filesystem::path& path, const std::string& error) {
    return fmt::format("Fehler beim Laden von {}: {}", platform::display_path(path), error);
}

// The id of the target's page-tree root, or the message of the first defect found.
std::expected<ObjectId, std::string> page_tree_root(const Document& target) {
    const Object* root = target.trailer().get("Root");
    if (root == nullptr) return std::unexpected("No Root in main PDF");
    auto catalog_id = root->as_reference();
    if (!catalog_id) return std::unexpected("Root is not a reference");
    const Object* catalog = target.get(*catalog_id);
    if (catalog == nullptr) return std::unexpected("Catalog missing");
    const Dictionary* catalog_dict = catalog->as_dictionary();
    if (catalog_dict == nullptr) return std::unexpected("Catalog not a dict");
    const Object* pages = catalog_dict->get("Pages");
    if (pages == nullptr) return std::unexpected("Pages missing in Catalog");
    auto pages_id = pages->as_reference();
    if (!pages_id) return std::unexpected("Pages entry is not a reference");
    return *pages_id;
}

// Appends the pages to the root's Kids and makes the root their Parent. A root that is missing,
// not a dictionary, or without a Kids array is left alone, and so are the pages.
void link_pages(Document& target, ObjectId root_id, const std::vector<ObjectId>& pages) {
    Object* root = target.get_mut(root_id);
    Dictionary* root_dict = root ? root->as_dictionary() : nullptr;
    if (root_dict == nullptr) return;
    Object* kids_object = root_dict->get_mut("Kids");
    if (kids_object == nullptr || kids_object->as_array() == nullptr) return;

    const Object* old_count = root_dict->get("Count");
    std::int64_t count = 0;
    if (old_count != nullptr) {
        if (auto integer = old_count->as_integer()) count = *integer;
    }
    // A Count near the integer limit (a file that lies) stops there rather than overflowing.
    const auto added = static_cast<std::int64_t>(pages.size());
    count = count > std::numeric_limits<std::int64_t>::max() - added ? std::numeric_limits<std::int64_t>::max()
                                                                     : count + added;
    root_dict->set("Count", Object(count));

    // Setting Count may have moved entries: look Kids up again.
    Array& kids = *root_dict->get_mut("Kids")->as_array();
    kids.reserve(kids.size() + pages.size());
    for (ObjectId page : pages) kids.push_back(Object::reference(page));

    // The old Parent is a renumbered copy of the page's own tree node, which the target's tree
    // never reaches; what the page inherited from there was written into it beforehand. The
    // root's own entries must not reach it either.
    for (ObjectId page : pages) {
        Object* page_object = target.get_mut(page);
        if (Dictionary* page_dict = page_object ? page_object->as_dictionary() : nullptr) {
            keep_own_defaults(*page_dict, *root_dict);
            page_dict->set("Parent", Object::reference(root_id));
        }
    }
}

}  // namespace

OperationResult merge_pdfs(std::span<const std::filesystem::path> inputs,
                           const std::filesystem::path& output) {
    if (inputs.empty()) return std::unexpected("No PDF files to merge");
    auto target = Document::load(inputs.front());
    if (!target) return std::unexpected(load_error(inputs.front(), target.error()));

    for (const auto& path : inputs.subspan(1)) {
        auto appended = Document::load(path);
        if (!appended) return std::unexpected(load_error(path, appended.error()));

        const std::vector<ObjectId> old_pages = appended->page_map();
        for (ObjectId page : old_pages) inline_inherited_attributes(*appended, page);

        ObjectIdMap map;
        std::uint32_t counter = target->max_object_number();
        for (const auto& [id, object] : appended->objects()) {
            map.emplace_hint(map.end(), id, ObjectId{++counter, 0});
        }

        // The appended document is dropped after this pass, so its objects are moved rather
        // than copied a second time.
        for (const auto& [old_id, new_id] : map) {
            Object copy = std::move(*appended->get_mut(old_id));
            remap_references(copy, map);
            target->store(new_id, std::move(copy));
        }

        auto root_id = page_tree_root(*target);
        if (!root_id) return std::unexpected(root_id.error());

        std::vector<ObjectId> new_kids;
        new_kids.reserve(old_pages.size());
        for (ObjectId page : old_pages) {
            auto it = map.find(page);
            if (it != map.end()) new_kids.push_back(it->second);
        }
        link_pages(*target, *root_id, new_kids);
        target->set_max_object_number(counter);
    }

    if (auto saved = target->save(output); !saved) {
        return std::unexpected(fmt::format("Fehler beim Speichern: {}", saved.error()));
    }
    return {};
}

}  // namespace trovik::pdf
