// Structures whose depth the file decides: a page tree, an outline, a name tree, forms drawing
// forms. Each goes through every operation that reads it and ends with a correct output or a
// message.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf/convert_readers.hpp"
#include "pdf/converter.hpp"
#include "pdf/merger.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Paths = std::vector<std::filesystem::path>;

enum class Deep { PageTree, Outline, NameTree, Forms };

// Object n is bodies[n] (from 1), as a producer writes them: numbered objects, a classic
// cross-reference table.
std::string numbered_pdf(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets(bodies.size(), 0);
    for (std::size_t n = 1; n < bodies.size(); ++n) {
        offsets[n] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, bodies[n]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size());
    for (std::size_t n = 1; n < bodies.size(); ++n) out += fmt::format("{:010} 00000 n \n", offsets[n]);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", bodies.size(), xref);
    return out;
}

// One page showing "bottom" (at the foot of the forms, for Deep::Forms) and a chain of `levels`
// objects of the kind asked for: the page at the bottom of the page tree, the destination at
// the bottom of the outline or the names.
std::string deep_pdf(Deep kind, std::uint32_t levels) {
    constexpr std::uint32_t page = 2, tree = 3, font = 4, contents = 5, chain = 10;
    std::vector<std::string> bodies(chain + levels, "null");
    const std::string show = "BT /F 12 Tf 10 50 Td (bottom) Tj ET";
    auto stream = [](const std::string& dict, const std::string& data) {
        return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
    };
    std::string catalog = fmt::format("<< /Type /Catalog /Pages {} 0 R", kind == Deep::PageTree ? chain : tree);
    std::string resources = fmt::format("/Font << /F {} 0 R >>", font);
    std::string drawn = show;
    bodies[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    bodies[tree] = fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page);
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t self = chain + i, next = self + 1;
        const bool last = i + 1 == levels;
        // Every node and item below the first names the one above it, as producers write them.
        const std::string parent = i == 0 ? "" : fmt::format(" /Parent {} 0 R", self - 1);
        switch (kind) {
            case Deep::PageTree:
                bodies[self] = fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1{} >>", last ? page : next, parent);
                break;
            case Deep::Outline:
                bodies[self] = last ? fmt::format("<< /Title (Level {}){} /Dest [{} 0 R /Fit] >>", i, parent, page)
                                    : fmt::format("<< /Title (Level {}){} /First {} 0 R /Last {} 0 R /Count 1 >>", i,
                                                  parent, next, next);
                break;
            case Deep::NameTree:
                bodies[self] = last ? fmt::format("<< /Names [(bottom) [{} 0 R /Fit]] >>", page)
                                    : fmt::format("<< /Kids [{} 0 R] >>", next);
                break;
            case Deep::Forms:
                bodies[self] = last ? stream(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                         "/Resources << {} >>",
                                                         resources),
                                             show)
                                    : stream(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                                         "/Resources << /XObject << /X {} 0 R >> >>",
                                                         next),
                                             "/X Do");
                break;
        }
    }
    if (kind == Deep::Outline) catalog += fmt::format(" /Outlines {} 0 R", chain);
    if (kind == Deep::NameTree) catalog += fmt::format(" /Names << /Dests {} 0 R >>", chain);
    if (kind == Deep::Forms) {
        resources = fmt::format("/XObject << /X {} 0 R >>", chain);
        drawn = "/X Do";
    }
    bodies[1] = catalog + " >>";
    bodies[contents] = stream("", drawn);
    bodies[page] = fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 200 100] /Resources << {} >> "
                               "/Contents {} 0 R >>",
                               kind == Deep::PageTree ? chain + levels - 1 : tree, resources, contents);

    return numbered_pdf(bodies);
}

// A page tree `levels` deep with a page at every level, each page showing "bottom" through the
// font it inherits: the root holds a 200 x 100 MediaBox and the Resources, the node halfway
// down a 300 x 150 MediaBox and a Rotate of 90 for the pages below it. Kids list the level's
// page before the next level, so the pages come top to bottom.
std::string every_level_pdf(std::uint32_t levels) {
    constexpr std::uint32_t font = 2, contents = 3, chain = 10;
    const std::uint32_t pages = chain + levels;
    std::vector<std::string> bodies(chain + 2 * levels, "null");
    bodies[1] = fmt::format("<< /Type /Catalog /Pages {} 0 R >>", chain);
    bodies[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string show = "BT /F 12 Tf 10 50 Td (bottom) Tj ET";
    bodies[contents] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", show.size(), show);
    for (std::uint32_t i = 0; i < levels; ++i) {
        std::string held = i == 0 ? fmt::format(" /MediaBox [0 0 200 100] /Resources << /Font << /F {} 0 R >> >>", font)
                                  : fmt::format(" /Parent {} 0 R", chain + i - 1);
        if (i == levels / 2) held += " /MediaBox [0 0 300 150] /Rotate 90";
        const std::string next = i + 1 == levels ? "" : fmt::format(" {} 0 R", chain + i + 1);
        bodies[chain + i] = fmt::format("<< /Type /Pages /Kids [{} 0 R{}] /Count {}{} >>", pages + i, next, levels - i, held);
        bodies[pages + i] = fmt::format("<< /Type /Page /Parent {} 0 R /Contents {} 0 R >>", chain + i, contents);
    }
    return numbered_pdf(bodies);
}

std::string docx_text(const std::filesystem::path& docx) {
    std::string text;
    for (const auto& paragraph : docx_paragraphs(docx)) {
        for (const auto& run : paragraph) text += run["text"].get<std::string>();
    }
    return text;
}

// The pages qpdf counts in a file, or -1 with its report in `why`; with `check`, in the same
// reading, -1 also for a file that qpdf --check finds an error in (warnings allowed). qpdf walks
// a page tree by recursion, so it is given the stack a tree a million levels deep needs.
int qpdf_pages(const std::filesystem::path& pdf, bool check, std::string& why) {
    std::vector<std::string> command{"prlimit", "--stack=unlimited", "qpdf", "--show-npages", pdf.string()};
    if (check) command.insert(command.begin() + 3, "--check");
    auto r = run_command(command);
    why = r.output;
    const auto last_line = r.output.size() < 2 ? std::string::npos : r.output.find_last_of('\n', r.output.size() - 2);
    const std::string count = r.output.substr(last_line == std::string::npos ? 0 : last_line + 1);
    if (r.exit_code != 0 || count.empty() || count.find_first_not_of("0123456789\n") != std::string::npos) return -1;
    return std::stoi(count);
}

// Every page operation and every conversion on one file, each loading it once: the outputs are
// whole and correct. Poppler walks a page tree at the square of its depth (a million levels
// would take hours), so the outputs that keep such a tree have their pages counted by qpdf alone;
// qpdf --check takes over a minute and up to 2.4 GB for a file of a million objects, so it checks
// the outputs up to a few megabytes (every output of a short chain, the part that keeps only the
// names' leaf of a long one), and the others are read for their pages.
void every_operation_reads(const TempDir& dir, const std::filesystem::path& pdf, Deep kind,
                           std::uint32_t levels, bool text_shown) {
    const std::string expected = text_shown ? "bottom" : "";
    const bool poppler_reads_outputs = kind != Deep::PageTree || levels <= 10'000;

    auto count = load_page_count(pdf);
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, 1u);
    auto parts = split_pdf(pdf, std::vector<PageRange>{{1, 1}}, dir.path());
    ASSERT_TRUE(parts) << parts.error();
    ASSERT_TRUE(merge_pdfs(Paths{pdf, pdf}, dir / "merged.pdf"));
    const std::uint64_t order[] = {1};
    ASSERT_TRUE(reorder_pages(pdf, order, dir / "reordered.pdf"));
    const std::pair<std::filesystem::path, int> outputs[] = {
        {parts->front(), 1}, {dir / "merged.pdf", 2}, {dir / "reordered.pdf", 1}};
    for (const auto& [out, pages] : outputs) {
        std::string why;
        const bool check = std::filesystem::file_size(out) <= 8'000'000;
        EXPECT_EQ(qpdf_pages(out, check, why), pages) << out << why;
    }
    if (poppler_reads_outputs) {
        EXPECT_EQ(poppler_page_count(dir / "merged.pdf"), 2);
        EXPECT_EQ(poppler_page_count(parts->front()), 1);
    }
    EXPECT_EQ(poppler_page_count(dir / "reordered.pdf"), 1);
    // The part keeps the bookmark at the foot of the outline and the name at the foot of the
    // tree: both lead to its page.
    if (kind == Deep::Outline) {
        EXPECT_NE(read_bytes(parts->front()).find(fmt::format("(Level {})", levels - 1)), std::string::npos);
    }
    if (kind == Deep::NameTree) {
        auto dests = run_command({"pdfinfo", "-dests", parts->front().string()});
        EXPECT_NE(dests.output.find("\"bottom\""), std::string::npos) << dests.output;
    }

    auto converted = run_conversion(TargetFormat::Text, pdf, dir / "out.txt");
    if (kind == Deep::PageTree) {
        // The text conversion refuses a page tree this deep (below).
        ASSERT_FALSE(converted);
        EXPECT_NE(converted.error().find("1000 levels"), std::string::npos) << converted.error();
    } else {
        ASSERT_TRUE(converted) << converted.error();
        std::string text = read_bytes(dir / "out.txt");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
        // poppler draws forms a hundred deep, the Word and Excel conversions thirty-two.
        if (text_shown || levels > 100) {
            EXPECT_EQ(text, expected);
        }
    }
    ASSERT_TRUE(run_conversion(TargetFormat::Word, pdf, dir / "out.docx"));
    EXPECT_EQ(docx_text(dir / "out.docx"), expected);
    ASSERT_TRUE(run_conversion(TargetFormat::Excel, pdf, dir / "out.xlsx"));
    EXPECT_TRUE(xlsx_cells(dir / "out.xlsx").contains("cells"));
}

// Chains two thousand levels deep. Forms are drawn to a fixed depth (the conversions' own
// bound), so the text at the foot of two thousand forms is not shown; at twenty it is. The
// workbook is checked as a workbook an independent reader opens.
TEST(DeepStructures, EveryOperationReadsTwoThousandLevels) {
    TempDir dir;
    const struct {
        Deep kind;
        std::uint32_t levels;
        bool text_shown;
    } cases[] = {
        {Deep::PageTree, 2'000, true}, {Deep::Outline, 2'000, true}, {Deep::NameTree, 2'000, true},
        {Deep::Forms, 2'000, false},   {Deep::Forms, 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("kind {} levels {}", static_cast<int>(c.kind), c.levels));
        write_bytes(dir / "deep.pdf", deep_pdf(c.kind, c.levels));
        every_operation_reads(dir, dir / "deep.pdf", c.kind, c.levels, c.text_shown);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// The same at a million levels, for the three chains a document operation walks and for forms
// drawing forms: one file of each kind (the page tree's is 87 MB) and one test for each, so that
// they run beside each other, each holding one document at a time (about 1.5 GB). Not in the
// sanitizer build, where each load would take minutes.
void every_operation_reads_a_million_levels(Deep kind) {
    TempDir dir;
    write_bytes(dir / "deep.pdf", deep_pdf(kind, 1'000'000));
    every_operation_reads(dir, dir / "deep.pdf", kind, 1'000'000, kind != Deep::Forms);
}

TEST(DeepStructures, EveryOperationReadsAMillionLevelsOfPageTree) {
    every_operation_reads_a_million_levels(Deep::PageTree);
}

TEST(DeepStructures, EveryOperationReadsAMillionLevelsOfOutline) {
    every_operation_reads_a_million_levels(Deep::Outline);
}

TEST(DeepStructures, EveryOperationReadsAMillionLevelsOfNameTree) {
    every_operation_reads_a_million_levels(Deep::NameTree);
}

// Forms are drawn to the conversions' fixed depth; the page operations carry the whole chain.
TEST(DeepStructures, EveryOperationReadsAMillionLevelsOfForms) {
    every_operation_reads_a_million_levels(Deep::Forms);
}
#endif

// Poppler's size and rotation of every page, "200x100 0" for each.
std::vector<std::string> poppler_boxes(const std::filesystem::path& pdf) {
    auto r = run_command({"pdfinfo", "-f", "1", "-l", "1000000", pdf.string()});
    std::vector<std::string> boxes;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Page")) continue;
        double w = 0, h = 0;
        int rotation = 0;
        if (const auto at = line.find(" size: "); at != std::string::npos) {
            if (std::sscanf(line.c_str() + at + 7, "%lf x %lf", &w, &h) == 2) boxes.push_back(fmt::format("{}x{}", w, h));
        } else if (const auto rot = line.find(" rot: "); rot != std::string::npos && !boxes.empty()) {
            if (std::sscanf(line.c_str() + rot + 6, "%d", &rotation) == 1) boxes.back() += fmt::format(" {}", rotation);
        }
    }
    return boxes;
}

// A page at every level of a deep tree: each takes its box, rotation and font from the nearest
// node above it that holds them, as poppler reads the source, whether it stays in its tree
// (the merge's first file), leaves it (the merge's second file, a reorder) or is converted.
TEST(DeepStructures, PagesAtEveryLevelKeepWhatTheyInherit) {
    TempDir dir;
    constexpr std::uint32_t levels = 2'000;
    const auto pdf = dir / "every_level.pdf";
    write_bytes(pdf, every_level_pdf(levels));
    const std::vector<std::string> shown = poppler_boxes(pdf);
    ASSERT_EQ(shown.size(), levels);
    EXPECT_EQ(shown.front(), "200x100 0");
    EXPECT_EQ(shown[levels / 2 - 1], "200x100 0");
    EXPECT_EQ(shown[levels / 2], "300x150 90");
    EXPECT_EQ(shown.back(), "300x150 90");

    std::vector<std::uint64_t> backwards(levels);
    for (std::uint32_t i = 0; i < levels; ++i) backwards[i] = levels - i;
    ASSERT_TRUE(reorder_pages(pdf, backwards, dir / "reordered.pdf"));
    EXPECT_EQ(poppler_boxes(dir / "reordered.pdf"), std::vector<std::string>(shown.rbegin(), shown.rend()));

    ASSERT_TRUE(merge_pdfs(Paths{pdf, pdf}, dir / "merged.pdf"));
    std::vector<std::string> twice = shown;
    twice.insert(twice.end(), shown.begin(), shown.end());
    EXPECT_EQ(poppler_boxes(dir / "merged.pdf"), twice);

    ASSERT_TRUE(run_conversion(TargetFormat::Word, pdf, dir / "out.docx"));
    std::string every_page;
    for (std::uint32_t i = 0; i < levels; ++i) every_page += "bottom";
    EXPECT_EQ(docx_text(dir / "out.docx"), every_page);
}

// Poppler's own walk of a page tree costs the square of its depth; a tree deeper than a
// thousand levels is refused by the text conversion with a message, at once.
TEST(DeepStructures, TextOfAPageTreeAMillionDeepIsRefused) {
    TempDir dir;
    write_bytes(dir / "deep.pdf", deep_pdf(Deep::PageTree, 1'000'000));
    auto converted = run_conversion(TargetFormat::Text, dir / "deep.pdf", dir / "out.txt");
    ASSERT_FALSE(converted);
    EXPECT_NE(converted.error().find("1000 levels"), std::string::npos) << converted.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));

    // A thousand levels are still read.
    write_bytes(dir / "deep.pdf", deep_pdf(Deep::PageTree, 1'000));
    ASSERT_TRUE(run_conversion(TargetFormat::Text, dir / "deep.pdf", dir / "out.txt"));
    EXPECT_NE(read_bytes(dir / "out.txt").find("bottom"), std::string::npos);
}

}  // namespace
}  // namespace trovik::pdf
