#pragma once
// PDFs as people have them: made by other producers (ghostscript from PostScript, img2pdf from
// pictures, poppler's pdftocairo, qpdf's rewritings) and the damaged or updated files that
// editors and downloads leave behind. Every fixture is made once per test run, in one folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovik::test {

struct ExpectedPage {
    std::string size;                // "W x H" as pdfinfo gives it
    std::vector<std::string> words;  // shown on the page, in reading order
};

struct RealFixture {
    std::string name;
    std::filesystem::path path;
    std::vector<ExpectedPage> pages;
    // The text is shown through fonts that say what their codes mean, so every reader must
    // find the words (a CID font without a ToUnicode map does not).
    bool readable_text = true;
    // Some text is shown by the page's own content stream, not only by form XObjects drawn
    // from it (qpdf's overlay moves the whole page into one).
    bool text_in_page_content = true;
};

// The names of every fixture, known before any is made (test names are built from them).
const std::vector<std::string>& real_fixture_names();

// The fixture of that name, made on first use; nothing when its producer is not installed.
// A fixture that its producer fails to make throws.
std::optional<RealFixture> real_fixture(const std::string& name);

// A small cairo PDF, two A4 pages showing "Page 1" and "Page 2".
const RealFixture& cairo_partner();

// The words of a text, split at white space.
std::vector<std::string> words_of(const std::string& text);
// True when `wanted` occurs in `words` in this order (other words may stand between).
bool in_order(const std::vector<std::string>& words, const std::vector<std::string>& wanted);

}  // namespace trovik::test
