// Small files that ask for unbounded work through page content: each conversion ends with a
// message naming the page, inside a memory bound the test sets, and writes nothing.

#include <gtest/gtest.h>

#include <zlib.h>

#include <fmt/format.h>

#include "pdf/converter.hpp"
#include "pdf/model/limits.hpp"
#include "support/hand_pdf.hpp"
#include "support/memory_limited.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::stream_body;

constexpr std::size_t MiB = std::size_t{1} << 20;

// `pattern` repeated `count` times, then `tail`, compressed as a FlateDecode filter writes it,
// without holding the decoded bytes.
std::string deflate_repeated(const std::string& pattern, std::size_t count, const std::string& tail = "") {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::string block;
    while (block.size() < 64 * 1024) block += pattern;
    const std::size_t per_block = block.size() / pattern.size();
    std::string out;
    unsigned char chunk[1 << 16];
    auto feed = [&](const std::string& bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(chunk), sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
    };
    std::size_t left = count;
    for (; left >= per_block; left -= per_block) feed(block, Z_NO_FLUSH);
    std::string rest;
    for (; left > 0; --left) rest += pattern;
    feed(rest + tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
// Path drawing, as plotters and CAD exports fill their pages: 16 bytes that show no text.
const std::string path_line = "0 0 m 10 10 l S\n";

// Pages 5.. each /Contents `contents`, under a root whose resources name the font 3 (F1) and
// the forms `forms` (X0, X1, ...: objects from 4 + extra.size() on).
std::string pages_pdf(std::size_t pages, const std::string& contents, const std::vector<std::string>& extra,
                      const std::string& font = helvetica, const std::string& xobjects = "") {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "", font};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    std::string kids;
    for (std::size_t k = 0; k < pages; ++k) {
        kids += fmt::format("{} 0 R ", bodies.size() + 1);
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + contents + " >>");
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                            "{} >> >>",
                            kids, pages, xobjects.empty() ? "" : "/XObject << " + xobjects + " >>");
    return test::hand_pdf(bodies);
}

struct Conversion {
    TargetFormat format;
    std::string expected;
};

// Each conversion of the file, in a child that may use 1 GiB more than it starts with, ends with
// the expected message and leaves no output.
void expect_refused(const std::string& pdf, const std::vector<Conversion>& conversions, const std::string& label) {
    test::TempDir dir;
    test::write_bytes(dir / "in.pdf", pdf);
    for (const auto& conversion : conversions) {
        const auto out = dir / "out";
        auto outcome = test::run_with_memory_limit(std::size_t{1} << 30, [&] {
            auto result = run_conversion(conversion.format, dir / "in.pdf", out);
            return result ? std::string("success") : result.error();
        });
        const auto name = std::string(target_format_info(conversion.format).name);
        ASSERT_TRUE(outcome.finished) << label << " " << name << ": " << outcome.death;
        EXPECT_EQ(outcome.result, conversion.expected) << label << " " << name;
        EXPECT_FALSE(std::filesystem::exists(out)) << label << " " << name;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1u) << label << " " << name << ": a scratch file was left";
    }
}

std::vector<Conversion> word_and_excel(const std::string& message) {
    return {{TargetFormat::Word, message}, {TargetFormat::Excel, message}};
}

const std::string page_content_message = fmt::format(
    "Page 1: its content decodes to more than {} MB, more than one page may hold", limits::page_content_floor >> 20);

TEST(ContentBudget, OneStreamNamedThreeHundredTimesByOnePage) {
    // 8 MB a time, 2.4 GB in all.
    const std::string stream = stream_body(deflate_repeated(path_line, 8 * MiB / path_line.size()), "/Filter /FlateDecode");
    std::string contents = "[";
    for (int k = 0; k < 300; ++k) contents += "4 0 R ";
    contents += "]";
    const std::string pdf = pages_pdf(1, contents, {stream});
    EXPECT_LT(pdf.size(), 40000u);
    expect_refused(pdf, word_and_excel(page_content_message), "Contents array");
}

TEST(ContentBudget, OneStreamSharedByTwoThousandPages) {
    // Comments count as content as much as anything else, and are quick to read past.
    const std::string comment = "% drawn by hand\n";
    const std::string text = "BT /F1 12 Tf 72 700 Td (shared) Tj ET\n";
    const std::size_t page_bytes = 8 * MiB + text.size();
    const std::string stream =
        stream_body(deflate_repeated(comment, 8 * MiB / comment.size(), text), "/Filter /FlateDecode");
    const std::string pdf = pages_pdf(2000, "4 0 R", {stream});
    EXPECT_LT(pdf.size(), 400000u);
    // The spreadsheet's sink alone: the budget is the extraction's, and the sanitized build
    // reads these 256 MB slowly.
    const std::size_t failing_page = limits::document_content_floor / page_bytes + 1;
    expect_refused(pdf,
                   {{TargetFormat::Excel, fmt::format("Page {}: the document's content decodes to more than {} MB by this page",
                                                      failing_page, limits::document_content_floor >> 20)}},
                   "shared stream");
}

TEST(ContentBudget, OneLegalStreamOfHalfAGigabyte) {
    const std::string stream =
        stream_body(deflate_repeated(path_line, 500 * MiB / path_line.size()), "/Filter /FlateDecode");
    const std::string pdf = pages_pdf(1, "4 0 R", {stream});
    EXPECT_LT(pdf.size(), 2000000u);
    expect_refused(pdf, word_and_excel(page_content_message), "large stream");
}

TEST(ContentBudget, FormsThatDrawFormsCountEachDrawing) {
    // X0 draws X1 ten times, ... X6 draws X7, which holds 200 KB of paths: ten million drawings
    // of the last one were asked for.
    std::vector<std::string> forms;
    std::string names;
    for (int level = 0; level < 8; ++level) {
        names += fmt::format("/X{} {} 0 R ", level, 4 + level);
        std::string body;
        if (level < 7) {
            for (int k = 0; k < 10; ++k) body += fmt::format("/X{} Do\n", level + 1);
        } else {
            for (std::size_t k = 0; k < 200 * 1024 / path_line.size(); ++k) body += path_line;
        }
        forms.push_back(stream_body(body, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]"));
    }
    forms.push_back(stream_body("BT /F1 12 Tf (before) Tj ET /X0 Do"));
    const std::string pdf = pages_pdf(1, "12 0 R", forms, helvetica, names);
    expect_refused(pdf, word_and_excel(page_content_message), "form fan-out");
}

TEST(ContentBudget, APageOfMoreTextPiecesThanAPageMayGive) {
    std::string content = "BT /F1 1 Tf 0 800 Td\n";
    for (std::size_t k = 0; k < limits::max_text_items_per_page + 10; ++k) content += "0 -1 Td (w) Tj\n";
    content += "ET";
    const std::string pdf = pages_pdf(1, "4 0 R", {stream_body(test::deflate(content), "/Filter /FlateDecode")});
    expect_refused(pdf,
                   {{TargetFormat::Word, fmt::format("Page 1: it shows more than {} pieces of text", limits::max_text_items_per_page)}},
                   "text pieces");
}

// 256 codes, each mapped to 5,000 characters, shown by strings of many codes.
TEST(ContentBudget, MappedTextIsCutAndBoundedPerPageAndDocument) {
    std::string target;
    for (int k = 0; k < 5000; ++k) target += "0041";
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n256 beginbfchar\n";
    for (int code = 0; code < 256; ++code) cmap += fmt::format("<{:02X}> <{}>\n", code, target);
    cmap += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>";
    const std::string to_unicode = stream_body(test::deflate(cmap), "/Filter /FlateDecode");
    auto showing = [](std::size_t codes) {
        std::string bytes;
        for (std::size_t k = 0; k < codes; ++k) bytes += static_cast<char>('a' + k % 26);
        return stream_body(test::deflate("BT /F1 12 Tf 72 700 Td (" + bytes + ") Tj ET"), "/Filter /FlateDecode");
    };
    // A 1 MB string: 5 GB of text as mapped, 256 MB once each code is cut to 512 bytes.
    const std::string one_page = pages_pdf(1, "5 0 R", {to_unicode, showing(MiB)}, font);
    EXPECT_LT(one_page.size(), 1000000u);
    expect_refused(one_page,
                   word_and_excel(fmt::format("Page 1: it shows more than {} MB of text", limits::max_page_text_bytes >> 20)),
                   "one page");

    // Pages that each stay below the page's bound add up to the document's. Word only: a cell
    // of the spreadsheet refuses such a text on the first page.
    const std::size_t codes = limits::max_page_text_bytes / 256 - 1024;
    const std::string many_pages = pages_pdf(20, "5 0 R", {to_unicode, showing(codes)}, font);
    const std::size_t failing_page = limits::document_text_floor / (codes * 256) + 1;
    expect_refused(many_pages,
                   {{TargetFormat::Word, fmt::format("Page {}: the document shows more than {} MB of text by this page",
                                                     failing_page, limits::document_text_floor >> 20)}},
                   "many pages");
}

TEST(ContentBudget, BudgetsFollowTheFileSizeBetweenFloorAndCeiling) {
    struct Case {
        std::size_t file_bytes, page, document;
    };
    const std::vector<Case> cases = {
        {0, limits::page_content_floor, limits::document_content_floor},
        {MiB, limits::page_content_floor, limits::document_content_floor},
        {8 * MiB, 64 * MiB, 256 * MiB},
        {32 * MiB, limits::max_page_content_bytes, 1024 * MiB},
        {std::size_t{1} << 40, limits::max_page_content_bytes, limits::max_document_content_bytes},
        {~std::size_t{0}, limits::max_page_content_bytes, limits::max_document_content_bytes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limits::page_content_budget(c.file_bytes), c.page) << c.file_bytes;
        EXPECT_EQ(limits::document_content_budget(c.file_bytes), c.document) << c.file_bytes;
    }
}

}  // namespace
}  // namespace trovik::pdf
