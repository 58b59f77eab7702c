#pragma once
// The text of an RTF document, for Create's text pages.

#include <string>
#include <string_view>

namespace trovik::formats {

// UTF-8 text of the RTF bytes: destination groups (font, colour and style tables, document
// information, pictures, field instructions, every {\* ...} group) are skipped; \'hh is read in
// the document's ANSI code page (\ansicpgN, Windows-1252 when none is named), \uN as the
// character with its \ucN fallback characters skipped; \par, \line, \sect, \page and \row end a
// line, \tab and \cell are tabs; the escaped \{ \} \\ are the characters. Nesting is followed
// with a stack of its own, so any depth is read; bytes that are no RTF give their printable text.
std::string rtf_to_text(std::string_view rtf);

}  // namespace trovik::formats
