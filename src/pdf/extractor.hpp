#pragma once
// Positioned text of a PDF: one item per text-showing operation, with the position, font size,
// page and style it was shown with.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace trovik::pdf {

struct TextItem {
    std::string text;  // UTF-8, never empty or white space only
    float x = 0;
    float y = 0;  // grows upwards
    float font_size = 12;
    std::uint32_t page = 1;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const TextItem&, const TextItem&) = default;
};

// Items page by page, and within a page in content order. One item is the text that one or
// more showings put on one line as parts of one sentence; its position is where its text
// starts on the page (through the text and transformation matrices and the forms it is drawn
// through; y grows upwards) and its size the font size as the page shows it. The shown bytes
// are decoded through the font.
std::expected<std::vector<TextItem>, std::string> extract_text_items(const std::filesystem::path& path);

// The same items, handed over one page at a time (the list holds that page's items only, and
// the callee may take them); a failure the callee returns ends the extraction with it.
using PageItemsSink = std::function<std::expected<void, std::string>(std::vector<TextItem>& page_items)>;
std::expected<void, std::string> extract_text_items_by_page(const std::filesystem::path& path,
                                                             const PageItemsSink& sink);

// Stable, by x ascending; an x that is not a number compares equal to everything.
void sort_text_items_by_x(std::vector<TextItem>& items);

// What a base font name says about its style (plain substring tests on the lower-cased name,
// its subset tag "ABCDEF+" left out).
bool base_font_is_bold(std::string_view base_font);
bool base_font_is_italic(std::string_view base_font);

}  // namespace trovik::pdf
