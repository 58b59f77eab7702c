// Every document operation over PDFs from real producers and over the damaged and updated
// files people have, checked with independent readers: qpdf --check, poppler, python-docx and
// openpyxl. No input file may change.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/convert_readers.hpp"
#include "pdf/converter.hpp"
#include "pdf/merger.hpp"
#include "pdf/ops_fixtures.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "realworld/real_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// One page of an output and where it came from.
struct PageSource {
    const RealFixture* fixture;
    int page;  // 1-based, in the fixture
};

std::vector<PageSource> all_pages(const RealFixture& fixture) {
    std::vector<PageSource> pages;
    for (int k = 1; k <= static_cast<int>(fixture.pages.size()); ++k) pages.push_back({&fixture, k});
    return pages;
}

std::vector<PageSource> operator+(std::vector<PageSource> a, const std::vector<PageSource>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file as poppler reads it, from one pdfinfo and one pdftotext run (the table runs hundreds
// of page checks, and a run per page would make it slow).
struct PopplerView {
    int pages = -1;
    std::vector<std::string> sizes;  // "W x H", rounded to hundredths as pdfinfo's points
    std::vector<std::string> texts;  // each page's text as pdftotext gives it
};

PopplerView poppler_view(const fs::path& pdf) {
    PopplerView view;
    auto info = run_command({"pdfinfo", "-f", "1", "-l", "1000000", pdf.string()});
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Pages:")) view.pages = std::stoi(line.substr(6));
        auto at = line.find(" size: ");
        if (!line.starts_with("Page ") || at == std::string::npos) continue;
        double width = 0, height = 0;
        std::istringstream numbers(line.substr(at + 7));
        std::string by;
        numbers >> width >> by >> height;
        auto rounded = [](double v) {
            std::ostringstream out;
            out << std::round(v * 100) / 100;
            return out.str();
        };
        view.sizes.push_back(rounded(width) + " x " + rounded(height));
    }
    // pdftotext ends every page with a form feed.
    const std::string text = poppler_text(pdf, 0, 0);
    std::size_t start = 0;
    for (std::size_t feed = text.find('\f'); feed != std::string::npos; feed = text.find('\f', start)) {
        view.texts.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return view;
}

// Inputs do not change (TearDown checks it), so each is read once.
const PopplerView& source_view(const fs::path& pdf) {
    static std::map<fs::path, PopplerView> seen;
    auto found = seen.find(pdf);
    if (found == seen.end()) found = seen.emplace(pdf, poppler_view(pdf)).first;
    return found->second;
}

// A valid file whose pages are exactly these, each as poppler reads it in its source: same
// size, the expected words, and the very text poppler reads in the source page.
void expect_pages(const fs::path& pdf, const std::vector<PageSource>& pages) {
    std::string why;
    EXPECT_TRUE(qpdf_check(pdf, &why)) << pdf.filename() << ":\n" << why;
    const PopplerView view = poppler_view(pdf);
    ASSERT_EQ(view.pages, static_cast<int>(pages.size())) << pdf.filename();
    ASSERT_EQ(view.sizes.size(), pages.size()) << pdf.filename();
    ASSERT_EQ(view.texts.size(), pages.size()) << pdf.filename();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& [fixture, number] = pages[i];
        const auto index = static_cast<std::size_t>(number - 1);
        const ExpectedPage& expected = fixture->pages[index];
        SCOPED_TRACE(testing::Message() << pdf.filename() << " page " << i + 1 << " (page " << number << " of "
                                        << fixture->name << ")");
        EXPECT_EQ(view.sizes[i], expected.size);
        EXPECT_TRUE(in_order(words_of(view.texts[i]), expected.words)) << view.texts[i];
        const PopplerView& source = source_view(fixture->path);
        ASSERT_EQ(source.texts.size(), fixture->pages.size()) << fixture->name;
        EXPECT_EQ(view.texts[i], source.texts[index]);
    }
}

std::vector<std::string> expected_words(const RealFixture& fixture) {
    std::vector<std::string> words;
    for (const auto& page : fixture.pages) words.insert(words.end(), page.words.begin(), page.words.end());
    return words;
}

// The plain text follows the page as poppler reads it: every word, in order.
void expect_all_words(const RealFixture& fixture, const std::string& text) {
    if (!fixture.readable_text) return;
    EXPECT_TRUE(in_order(words_of(text), expected_words(fixture))) << text;
    EXPECT_EQ(text.find(replacement_character), std::string::npos) << text;
}

// Word and Excel take one item per text-showing operation at the position its operands give,
// without the text and page matrices, the quote operators or form XObjects: lines may be
// missing and their order may differ, but what is there must be the fixture's own words
// (decoded text, not bytes).
void expect_fixture_words(const RealFixture& fixture, const std::string& text) {
    if (!fixture.readable_text) return;
    const std::vector<std::string> expected = expected_words(fixture);
    const std::vector<std::string> got = words_of(text);
    if (!expected.empty() && fixture.text_in_page_content) {
        EXPECT_FALSE(got.empty()) << "no text at all";
    }
    for (const auto& word : got) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), word), expected.end())
            << "not a word of the fixture: " << word << "\nin: " << text;
    }
    EXPECT_EQ(text.find(replacement_character), std::string::npos) << text;
}

class RealWorldPdf : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        fixture_ = real_fixture(GetParam());
        if (!fixture_) GTEST_SKIP() << "the producer of " << GetParam() << " is not installed";
        original_ = read_bytes(fixture_->path);
        partner_original_ = read_bytes(cairo_partner().path);
    }
    void TearDown() override {
        if (!fixture_) return;
        EXPECT_TRUE(read_bytes(fixture_->path) == original_) << "the operation changed its input";
        EXPECT_TRUE(read_bytes(cairo_partner().path) == partner_original_) << "the operation changed its input";
    }
    const RealFixture& fixture() const { return *fixture_; }
    int page_count() const { return static_cast<int>(fixture_->pages.size()); }

    std::optional<RealFixture> fixture_;
    std::string original_;
    std::string partner_original_;
    TempDir out_;
};

TEST_P(RealWorldPdf, PageCountIsWhatThePageTreeHolds) {
    auto count = pdf::load_page_count(fixture().path);
    ASSERT_TRUE(count.has_value()) << count.error();
    EXPECT_EQ(*count, fixture().pages.size());
}

TEST_P(RealWorldPdf, MergeWithItselfAndWithACairoFile) {
    const RealFixture& cairo = cairo_partner();
    struct Case {
        std::string name;
        std::vector<fs::path> inputs;
        std::vector<PageSource> pages;
    };
    const std::vector<Case> cases = {
        {"itself.pdf", {fixture().path, fixture().path}, all_pages(fixture()) + all_pages(fixture())},
        {"then-cairo.pdf", {fixture().path, cairo.path}, all_pages(fixture()) + all_pages(cairo)},
        {"after-cairo.pdf", {cairo.path, fixture().path}, all_pages(cairo) + all_pages(fixture())},
        {"three.pdf", {fixture().path, cairo.path, fixture().path},
         all_pages(fixture()) + all_pages(cairo) + all_pages(fixture())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto merged = pdf::merge_pdfs(c.inputs, out_ / c.name);
        ASSERT_TRUE(merged.has_value()) << merged.error();
        expect_pages(out_ / c.name, c.pages);
    }
}

TEST_P(RealWorldPdf, SplitIntoSinglePages) {
    std::vector<pdf::PageRange> ranges;
    for (std::uint64_t k = 1; k <= fixture().pages.size(); ++k) ranges.push_back({k, k});
    auto written = pdf::split_pdf(fixture().path, ranges, out_.path());
    ASSERT_TRUE(written.has_value()) << written.error();
    ASSERT_EQ(written->size(), ranges.size());
    for (int k = 1; k <= page_count(); ++k) {
        expect_pages((*written)[static_cast<std::size_t>(k - 1)], {{&fixture(), k}});
    }
}

TEST_P(RealWorldPdf, SplitIntoRanges) {
    const auto n = static_cast<std::uint64_t>(page_count());
    // The last pages first, then the first page alone, then the whole document.
    const std::vector<pdf::PageRange> ranges = {{n > 1 ? std::uint64_t{2} : std::uint64_t{1}, n}, {1, 1}, {1, n}};
    auto written = pdf::split_pdf(fixture().path, ranges, out_.path());
    ASSERT_TRUE(written.has_value()) << written.error();
    ASSERT_EQ(written->size(), 3u);
    std::vector<PageSource> tail;
    for (int k = n > 1 ? 2 : 1; k <= page_count(); ++k) tail.push_back({&fixture(), k});
    expect_pages((*written)[0], tail);
    expect_pages((*written)[1], {{&fixture(), 1}});
    expect_pages((*written)[2], all_pages(fixture()));
}

TEST_P(RealWorldPdf, ReorderReversed) {
    std::vector<std::uint64_t> order;
    std::vector<PageSource> expected;
    for (int k = page_count(); k >= 1; --k) {
        order.push_back(static_cast<std::uint64_t>(k));
        expected.push_back({&fixture(), k});
    }
    auto reordered = pdf::reorder_pages(fixture().path, order, out_ / "reversed.pdf");
    ASSERT_TRUE(reordered.has_value()) << reordered.error();
    expect_pages(out_ / "reversed.pdf", expected);
}

TEST_P(RealWorldPdf, ConvertToText) {
    auto converted = pdf::convert_to_text(fixture().path, out_ / "out.txt");
    ASSERT_TRUE(converted.has_value()) << converted.error();
    expect_all_words(fixture(), read_bytes(out_ / "out.txt"));
}

TEST_P(RealWorldPdf, ConvertToWord) {
    auto converted = pdf::convert_to_word(fixture().path, out_ / "out.docx");
    ASSERT_TRUE(converted.has_value()) << converted.error();
    std::string text;
    for (const auto& paragraph : docx_paragraphs(out_ / "out.docx")) {
        for (const auto& run : paragraph) text += run["text"].get<std::string>();
        text += '\n';
    }
    expect_fixture_words(fixture(), text);
}

TEST_P(RealWorldPdf, ConvertToExcel) {
    auto converted = pdf::convert_to_excel(fixture().path, out_ / "out.xlsx");
    ASSERT_TRUE(converted.has_value()) << converted.error();
    auto cells = xlsx_cells(out_ / "out.xlsx")["cells"];
    std::vector<nlohmann::json> ordered(cells.begin(), cells.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return std::pair(a["row"].template get<int>(), a["column"].template get<int>()) <
               std::pair(b["row"].template get<int>(), b["column"].template get<int>());
    });
    std::string text;
    for (const auto& cell : ordered) {
        text += cell["type"] == "s" ? cell["value"].get<std::string>() : cell["value"].dump();
        text += ' ';
    }
    expect_fixture_words(fixture(), text);
}

INSTANTIATE_TEST_SUITE_P(Producers, RealWorldPdf, testing::ValuesIn(real_fixture_names()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace trovik::test
