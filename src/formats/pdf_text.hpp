#pragma once
// The plain text of a whole PDF, through the PDF text extractor: words in the order the
// content streams show them, joined by the line feeds and blanks their positions call for.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// An open PDF whose text is handed out page after page, so that no more than a few pages of it
// are held at once.
class PlainTextReader {
public:
    // An encrypted file is opened with the empty password; the file is read as the pages need it.
    // Errors read "PDF error: {what}".
    static std::expected<PlainTextReader, std::string> open(const std::filesystem::path& path);
    PlainTextReader(PlainTextReader&&) noexcept;
    PlainTextReader& operator=(PlainTextReader&&) noexcept;
    ~PlainTextReader();

    using Sink = std::function<std::expected<void, std::string>(std::string_view piece)>;
    // Gives the text of every page in order to `sink`, in pieces that end on a page; stops at
    // the first error of `sink` and returns it. Other errors read "PDF error: {what}".
    std::expected<void, std::string> read(const Sink& sink);

private:
    struct Document;
    explicit PlainTextReader(std::unique_ptr<Document> document);
    std::unique_ptr<Document> document_;
};

// The text of every page in order, whole.
std::expected<std::string, std::string> pdf_plain_text(const std::filesystem::path& path);

}  // namespace trovik::formats
