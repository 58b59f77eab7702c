#pragma once
// Pieces of the GTK file dialogs that are worth checking on their own.

#include <string>
#include <string_view>

namespace trovik::platform {

// GTK matches filter patterns with exact letter case; "pdf" gives "*.[pP][dD][fF]" so that
// "A.PDF" is offered as well.
std::string case_insensitive_pattern(std::string_view extension);

}  // namespace trovik::platform
