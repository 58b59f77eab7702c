// The Word and Excel outputs of the real producers' files hold every word those files show,
// in reading order.

#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/convert_readers.hpp"
#include "pdf/converter.hpp"
#include "realworld/real_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;

class ConvertRealFile : public testing::TestWithParam<std::string> {};

TEST_P(ConvertRealFile, WordAndExcelHoldEveryWordInOrder) {
    auto fixture = real_fixture(GetParam());
    // A case is skipped, not failed, when no fixture comes back or when its text cannot be read
    // from the fonts.
    if (!fixture) GTEST_SKIP() << "the producer of " << GetParam() << " is not installed";
    if (!fixture->readable_text) GTEST_SKIP() << "its fonts do not say what their codes mean";
    std::vector<std::string> expected;
    // The expected words of every page, appended in page order.
    for (const auto& page : fixture->pages) expected.insert(expected.end(), page.words.begin(), page.words.end());

    TempDir dir;
    ASSERT_TRUE(convert_to_word(fixture->path, dir / "out.docx"));
    std::string word;
    for (const auto& paragraph : docx_paragraphs(dir / "out.docx")) {
        for (const auto& run : paragraph) word += run["text"].get<std::string>();
        // The newline between paragraphs keeps the last word of one paragraph from merging with
        // the first word of the next.
        word += '\n';
    }
    EXPECT_TRUE(in_order(words_of(word), expected)) << word;

    ASSERT_TRUE(convert_to_excel(fixture->path, dir / "out.xlsx"));
    auto cells = xlsx_cells(dir / "out.xlsx")["cells"];
    std::string excel;
    // Numeric cells are turned back into text with dump(), so numbers still count as words; the
    // trailing space keeps neighbouring cells apart.
    for (const auto& cell : cells) excel += (cell["type"] == "s" ? cell["value"].get<std::string>() : cell["value"].dump()) + " ";
    EXPECT_TRUE(in_order(words_of(excel), expected)) << excel;
}

INSTANTIATE_TEST_SUITE_P(Producers, ConvertRealFile, testing::ValuesIn(real_fixture_names()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             // Test names may hold only letters, digits and underscores, so each
                             // hyphen in a fixture name becomes an underscore.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace trovik::pdf
