#pragma once
// Joins PDF files: the first is the target, every further file's objects are renumbered above
// the target's highest object number, copied in, and its pages appended to the target's
// page-tree root.

#include <filesystem>
#include <map>
#include <span>

#include "pdf/model/object.hpp"
#include "pdf/types.hpp"

namespace trovik::pdf {

// From the id of an object of the file being appended to its id in the target.
using ObjectIdMap = std::map<ObjectId, ObjectId>;

// Rewrites, in place and at any depth, every reference whose id is a key of the map. Stream
// bytes are never touched.
void remap_references(Object& object, const ObjectIdMap& map);

// Merges the inputs, in order, into `output`. Every input is read whole before the output is
// written, so the output may be one of the inputs.
OperationResult merge_pdfs(std::span<const std::filesystem::path> inputs,
                           const std::filesystem::path& output);

}  // namespace trovik::pdf
