// Structures whose depth the file decides: a page tree, an outline, a name tree, forms drawing
// forms. Each goes through every operation that reads it and ends with a correct output or a
// message.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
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

// One page showing "bottom" (at the foot of the forms, for Deep::Forms) and a chain of `levels`
// objects of the kind asked for: the page at the bottom of the page tree, the destination at
// the bottom of the outline or the names. Written as a producer writes it: numbered objects, a
// classic cross-reference table.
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
        switch (kind) {
            case Deep::PageTree:
                bodies[self] = fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", last ? page : next);
                break;
            case Deep::Outline:
                bodies[self] = last ? fmt::format("<< /Title (Level {}) /Dest [{} 0 R /Fit] >>", i, page)
                                    : fmt::format("<< /Title (Level {}) /First {} 0 R /Last {} 0 R /Count 1 >>", i,
                                                  next, next);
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

std::string docx_text(const std::filesystem::path& docx) {
    std::string text;
    for (const auto& paragraph : docx_paragraphs(docx)) {
        for (const auto& run : paragraph) text += run["text"].get<std::string>();
    }
    return text;
}

// Every page operation and every conversion, on chains two thousand levels deep: the
// outputs are whole and correct. Forms are drawn to a fixed depth (the conversions' own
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
        const auto pdf = dir / "deep.pdf";
        write_bytes(pdf, deep_pdf(c.kind, c.levels));
        const std::string expected = c.text_shown ? "bottom" : "";

        auto count = load_page_count(pdf);
        ASSERT_TRUE(count) << count.error();
        EXPECT_EQ(*count, 1u);
        auto parts = split_pdf(pdf, std::vector<PageRange>{{1, 1}}, dir.path());
        ASSERT_TRUE(parts) << parts.error();
        ASSERT_TRUE(merge_pdfs(Paths{pdf, pdf}, dir / "merged.pdf"));
        const std::uint64_t order[] = {1};
        ASSERT_TRUE(reorder_pages(pdf, order, dir / "reordered.pdf"));
        for (const auto& out : {parts->front(), dir / "merged.pdf", dir / "reordered.pdf"}) {
            std::string why;
            EXPECT_TRUE(qpdf_check(out, &why)) << out << why;
        }
        EXPECT_EQ(poppler_page_count(dir / "merged.pdf"), 2);
        EXPECT_EQ(poppler_page_count(parts->front()), 1);

        auto converted = run_conversion(TargetFormat::Text, pdf, dir / "out.txt");
        if (c.kind == Deep::PageTree) {
            // The text conversion refuses a page tree this deep (below).
            ASSERT_FALSE(converted);
            EXPECT_NE(converted.error().find("1000 levels"), std::string::npos) << converted.error();
        } else {
            ASSERT_TRUE(converted) << converted.error();
            std::string text = read_bytes(dir / "out.txt");
            while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
            // poppler draws forms a hundred deep, the Word and Excel conversions thirty-two.
            if (c.text_shown || c.levels > 100) {
                EXPECT_EQ(text, expected);
            }
        }
        ASSERT_TRUE(run_conversion(TargetFormat::Word, pdf, dir / "out.docx"));
        EXPECT_EQ(docx_text(dir / "out.docx"), expected);
        ASSERT_TRUE(run_conversion(TargetFormat::Excel, pdf, dir / "out.xlsx"));
        EXPECT_TRUE(xlsx_cells(dir / "out.xlsx").contains("cells"));
    }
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
