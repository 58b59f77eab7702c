#pragma once
// The plain text of a whole PDF, through the PDF text extractor: words in reading order, joined
// by the line feeds and blanks their positions call for.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace trovik::formats {

// One shown word as the layout rules see it: its origin, the end of its last character and
// its font size, in page units.
struct PlacedWord {
    std::string text;
    double x = 0;
    double end = 0;
    double y = 0;
    double size = 0;
    int page = 0;
};

// The separator that goes in front of `word` after `previous`: a line feed when it lies more
// than 1.5 sizes lower or higher, a further one when it lies more than half a size away and
// starts left of where `previous` ended, and a blank when it starts more than a tenth of a
// size right of that end.
std::string separator_between(const PlacedWord& previous, const PlacedWord& word);

// Joins words page after page with separator_between in front of every word but the first.
// The first word of a page starts a new line even where the rules alone would glue it to the
// last word of the page before (both at the same height).
std::string lay_out_words(const std::vector<PlacedWord>& words);

// The text of every page in order. An encrypted file is opened with the empty password.
// Errors read "PDF error: {what}".
std::expected<std::string, std::string> pdf_plain_text(const std::filesystem::path& path);

}  // namespace trovik::formats
