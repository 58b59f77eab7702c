#pragma once
// The walk behind every reachability question: the references an object holds, and every
// object the trailer reaches through them. Loops, not recursion, so that no input chooses the
// depth of the stack.

#include <unordered_set>
#include <vector>

#include "pdf/model/object.hpp"
#include "pdf/model/page_tree.hpp"

namespace trovik::pdf {

// Calls on_reference(id) for each reference inside `root` (its arrays, dictionaries and stream
// dictionaries, however nested), depth first and left to right. `pending` is scratch room.
template <class OnReference>
void for_each_reference(const Object& root, OnReference&& on_reference, std::vector<const Object*>& pending) {
    pending.clear();
    pending.push_back(&root);
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        if (const auto id = object->as_reference()) {
            on_reference(*id);
        } else if (const Array* array = object->as_array()) {
            for (auto item = array->rbegin(); item != array->rend(); ++item) pending.push_back(&*item);
        } else if (const Dictionary* dict = object->dictionary_or_stream_dict()) {
            const auto& entries = dict->entries();
            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) pending.push_back(&entry->second);
        }
    }
}

// Each id the trailer reaches goes into `reached` once, and `enter(id)` gives the object to look
// further into under it (nullptr for an id that leads nowhere or is not to be followed).
template <class Enter>
void walk_reachable(const Dictionary& trailer, std::unordered_set<ObjectId, ObjectIdHash>& reached, Enter&& enter) {
    std::vector<const Object*> scratch;
    std::vector<const Object*> to_enter;
    auto visit = [&](ObjectId id) {
        if (!reached.insert(id).second) return;
        if (const Object* object = enter(id)) to_enter.push_back(object);
    };
    for (const auto& entry : trailer.entries()) for_each_reference(entry.second, visit, scratch);
    while (!to_enter.empty()) {
        const Object* object = to_enter.back();
        to_enter.pop_back();
        for_each_reference(*object, visit, scratch);
    }
}

}  // namespace trovik::pdf
