#pragma once
// The text of an OpenDocument file's content.xml, for Create's text pages.

#include <string>
#include <string_view>

namespace trovik::formats {

// UTF-8 text of the XML: each paragraph, heading and list item on its own line; the five
// predefined entities and numeric character references decoded (an unknown or malformed one
// stays as written); text:s a blank, text:tab a tab, text:line-break a line break; comments,
// processing instructions and the content of annotations, tracked changes and the styles are
// left out. Tags are scanned in one pass without recursion, so any nesting depth is read.
std::string odf_to_text(std::string_view xml);

}  // namespace trovik::formats
