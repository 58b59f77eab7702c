#pragma once
// Builds a new PDF from pictures and text files: every picture becomes one A4 page with the
// picture scaled and centred, every text-like file the A4 text pages of its text, in list order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/model/document.hpp"
#include "pdf/types.hpp"

namespace trovik::pdf {

// How one input contributes to the new document.
enum class InputKind : std::uint8_t { Image, PlainText, Rtf, Msg, Odt };

// The bytes after the last "." of the path's file name. None for "..", a path without a file
// name, a name without "." and a name whose only "." leads it (".profile"); "notes." has the
// empty extension.
std::optional<std::string> file_extension(const std::filesystem::path& path);
// By the lower-cased extension; none for any other extension, for no extension and for an
// extension that is not UTF-8.
std::optional<InputKind> input_kind(const std::filesystem::path& path);

// Lays UTF-8 text out into A4 pages of 12 pt type, 54 lines a page, words joined into lines of
// at most 90 bytes that end before the right margin (x 545; a wider word is broken), and stores
// each page with add_text_page. A text that WinAnsiEncoding can show is set in Helvetica (font
// resource F1); any other in subsets of the installed faces (F1, F2), a character no face has
// shown as one replacement mark. The fonts, shared by the text's pages, follow its last page. A leading byte-order mark is dropped.
// Returns the new pages in order; a text that places no line makes no page.
std::expected<std::vector<ObjectId>, std::string> add_text_pages(Document& document, std::string_view text);
// Stores the content stream and an A4 page dictionary showing it with these font resources (the
// Font entry of the page's Resources); returns the page's id. The page gets its Parent from the
// caller.
std::expected<ObjectId, std::string> add_text_page(Document& document, std::string content, Dictionary fonts);

// The line that stands for an MSG file, whose content is not read.
std::string msg_placeholder(const std::filesystem::path& path);

// The content of a picture page: the picture scaled to 90 % of the page width or height,
// whichever limits first, and centred; numbers computed and printed as 32-bit floats.
std::string picture_placement(std::uint32_t width, std::uint32_t height);
// The same for a picture shown turned or mirrored as its EXIF orientation (1 to 8) says: placed
// by the size it shows, the page staying A4 portrait.
std::string picture_placement(std::uint32_t width, std::uint32_t height, int orientation);
// Decodes the picture (by its extension) and stores its image XObject, the page content and
// the page dictionary, in this order; returns the page's id.
std::expected<ObjectId, std::string> add_image_page(Document& document, const std::filesystem::path& path);

// An input that contributed no page, and why.
struct PassedOver {
    std::filesystem::path path;
    std::string reason;
};

// Reads every input before the output is written; an output that is one of the inputs (the same
// file, through any link) is refused before anything is read.
// Files of no InputKind, RTF and OpenDocument files that cannot be read and inputs without
// text are passed over and listed in `passed_over`; a run that makes no page fails with a
// message naming them and writes nothing. The texts laid out in one run are bounded together
// (formats::limits::max_text_per_document_bytes). Every message names the file it concerns.
OperationResult create_pdf(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output,
                           std::vector<PassedOver>* passed_over = nullptr);

}  // namespace trovik::pdf
