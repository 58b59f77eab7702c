#pragma once
// A page takes the entries below from the nearest ancestor in its page tree that holds them.
// Operations that move a page out of its tree (merge, reorder) first write these entries into
// the page itself, so it keeps its size, rotation and fonts wherever it lands.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/model/document.hpp"

namespace trovik::pdf {

inline constexpr std::array<std::string_view, 4> inheritable_page_keys{"Resources", "MediaBox",
                                                                       "CropBox", "Rotate"};

// For each of N entries, the nearest dictionary holding it along a chain of parents, the
// dictionary itself first. What a chain gives is kept for every dictionary on it, so that the
// pages of one tree cost each node once however many pages hang below it: a tree a million
// levels deep with a page at every level takes a million steps, not half a million million. A
// chain ends where parent() gives nullptr or at a dictionary it passed before (a loop, where
// each dictionary of the loop gets the first holder going round from it).
template <std::size_t N>
class NearestHolders {
public:
    using Holders = std::array<const Dictionary*, N>;

    // parent(dict) is the next dictionary up or nullptr; holds(dict, k) tells whether dict
    // holds entry k. Both must answer the same for the same dictionary on every call.
    template <class Parent, class Holds>
    Holders find(const Dictionary& start, Parent&& parent, Holds&& holds) {
        path_.clear();
        const Dictionary* node = &start;
        Holders found{};
        std::size_t loop_from = settled;  // where a loop starts in path_, if it closes
        while (node != nullptr) {
            auto [known, added] = known_.try_emplace(node, Entry{{}, path_.size()});
            if (!added) {
                if (known->second.path_at == settled) {
                    found = known->second.holders;
                } else {
                    loop_from = known->second.path_at;
                }
                break;
            }
            path_.push_back(node);
            node = parent(*node);
        }
        auto step = [&](std::size_t at) {
            for (std::size_t k = 0; k < N; ++k) {
                if (holds(*path_[at], k)) found[k] = path_[at];
            }
        };
        std::size_t end = path_.size();
        if (loop_from != settled) {
            // Once round the loop from its end gathers what lies past each of its members; the
            // second round gives each member its own answer.
            for (std::size_t at = end; at-- > loop_from;) step(at);
            for (std::size_t at = end; at-- > loop_from;) {
                step(at);
                known_[path_[at]] = Entry{found, settled};
            }
            end = loop_from;
        }
        for (std::size_t at = end; at-- > 0;) {
            step(at);
            known_[path_[at]] = Entry{found, settled};
        }
        return found;
    }

private:
    static constexpr std::size_t settled = static_cast<std::size_t>(-1);
    struct Entry {
        Holders holders;
        std::size_t path_at;  // settled once the holders are known
    };
    std::unordered_map<const Dictionary*, Entry> known_;
    std::vector<const Dictionary*> path_;
};

// Copies into each page every inheritable entry that it lacks (absent or null) and that an
// ancestor along its "Parent" chain holds, the nearest one winning. Values are copied as they
// stand: a reference stays a reference to the same object. A page that is not a dictionary is
// passed over; a chain that breaks off or loops gives what was found up to that point. The
// pages of one tree cost each of its nodes once (NearestHolders above).
void inline_inherited_attributes(Document& document, std::span<const ObjectId> pages);

// For a page about to hang from `new_parent` (after inline_inherited_attributes): where the
// page has no Rotate, CropBox or Resources of its own but the new parent has, writes the value
// the page meant by having none (0, its MediaBox, no resources), so that it does not take the
// new parent's. A page without a MediaBox gets the size readers give it in its own file, US
// Letter.
void keep_own_defaults(Dictionary& page, const Dictionary& new_parent);

}  // namespace trovik::pdf
