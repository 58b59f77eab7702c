// Create's memory: texts are laid out in memory of the order of their own size, the texts of
// one run are bounded together, and running out of memory ends a run with a message.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "formats/limits.hpp"
#include "formats/zip_fixtures.hpp"
#include "pdf/creator.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/bounded_child.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Paths = std::vector<std::filesystem::path>;

constexpr std::size_t mib = std::size_t{1} << 20;

template <class Result>
std::string message_of(const Result& result) {
    return result ? std::string("success") : result.error();
}

// An OpenDocument text of one paragraph, as a word processor stores it, its content.xml deflated.
void write_odt(const std::filesystem::path& path, const std::string& paragraph, const std::string& compression = "deflate") {
    write_zip(path,
              {{"mimetype", "application/vnd.oasis.opendocument.text"},
               {"content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:body>"
                               "<office:text><text:p text:style-name=\"P1\">" +
                                   paragraph + "</text:p></office:text></office:body></office:document-content>"}},
              compression);
}

// `bytes` of one-letter words: "a a a ...".
std::string short_words(std::size_t bytes) {
    std::string text(bytes, ' ');
    for (std::size_t i = 0; i < bytes; i += 2) text[i] = 'a';
    return text;
}

class CreateMemory : public OutputFolderTest {};

// A paragraph of eight million words and a word of twelve million letters, from a small ODT
// and a text file: each is laid out in memory of the order of its own size (kept as one entry
// per word, or per letter, each asked for eight to sixteen times its size).
TEST_F(CreateMemory, ALongParagraphOrWordIsLaidOutInMemoryOfTheOrderOfItsSize) {
    write_odt(dir / "paragraph.odt", short_words(16 * mib));
    ASSERT_LT(std::filesystem::file_size(dir / "paragraph.odt"), 256 * 1024u);
    write_bytes(dir / "word.txt", std::string(12 * mib, 'x'));

    const ChildRun run = run_in_bounded_child(192 * mib, [&] {
        return message_of(create_pdf(Paths{dir / "paragraph.odt", dir / "word.txt"}, out));
    });
    ASSERT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(run.report, "success");
    // 45 words of "a" a line, 54 lines a page; 82 letters x (6 points each) a line of 495 points.
    const std::size_t paragraph_lines = (8 * mib + 44) / 45;
    const std::size_t word_lines = (12 * mib + 81) / 82;
    EXPECT_EQ(poppler_page_count(out), static_cast<int>((paragraph_lines + 53) / 54 + (word_lines + 53) / 54));
}

// The texts of one run are bounded together: an ODT whose text fits the limit of one file, after
// a small text, passes the bound of the document; the run stops before laying it out.
TEST_F(CreateMemory, TheTextsOfOneRunAreBoundedTogether) {
    const std::size_t budget = formats::limits::max_text_per_document_bytes;
    const auto small = file("small.txt", std::string(1024, 'b'));
    write_odt(dir / "large.odt", short_words(budget - 512), "store");
    const OperationResult result = create_pdf(Paths{small, dir / "large.odt"}, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              fmt::format("Cannot make the pages of {}: with it the texts of the inputs pass 256 MiB, the most one new "
                          "PDF may hold",
                          (dir / "large.odt").string()));
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace trovik::pdf
