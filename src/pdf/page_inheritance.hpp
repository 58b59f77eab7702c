#pragma once
// A page takes the entries below from the nearest ancestor in its page tree that holds them.
// Operations that move a page out of its tree (merge, reorder) first write these entries into
// the page itself, so it keeps its size, rotation and fonts wherever it lands.

#include <array>
#include <string_view>

#include "pdf/model/document.hpp"

namespace trovik::pdf {

inline constexpr std::array<std::string_view, 4> inheritable_page_keys{"Resources", "MediaBox",
                                                                       "CropBox", "Rotate"};

// Copies into the page every inheritable entry that it lacks (absent or null) and that an
// ancestor along its "Parent" chain holds, the nearest one winning. Values are copied as they
// stand: a reference stays a reference to the same object. A page that is not a dictionary, or
// a chain that breaks off or loops, gives what was found up to that point.
void inline_inherited_attributes(Document& document, ObjectId page);

// For a page about to hang from `new_parent` (after inline_inherited_attributes): where the
// page has no Rotate, CropBox or Resources of its own but the new parent has, writes the value
// the page meant by having none (0, its MediaBox, no resources), so that it does not take the
// new parent's.
void keep_own_defaults(Dictionary& page, const Dictionary& new_parent);

}  // namespace trovik::pdf
