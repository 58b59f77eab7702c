/*
 * Helpers shared by the page-operation tests. They build PDFs from object bodies, run qpdf,
 * pdfinfo and poppler, and read back written bytes or folder contents. A failure to load throws,
 * and a failure to extract or merge becomes a gtest failure, so tests can chain these calls. The
 * generators use fixed object numbers, which tests rely on when they inspect objects in the
 * output.
 */
#include "pdf/ops_fixtures.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "pdf/merger.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {

// Throws instead of returning an error, so callers get the document directly and a load failure
// still stops the test.
pdf::Document load(const std::filesystem::path& path) {
    auto document = pdf::Document::load(path);
    if (!document) throw std::runtime_error(document.error());
    return std::move(*document);
}

std::vector<pdf::TextItem> text_items_of(const std::string& pdf) {
    TempDir dir;
    // The extractor reads from a path, so the bytes go to a temporary file first.
    write_bytes(dir / "in.pdf", pdf);
    auto items = pdf::extract_text_items(dir / "in.pdf");
    EXPECT_TRUE(items) << items.error();
    return items ? *items : std::vector<pdf::TextItem>{};
}

void merge_and_check(const Paths& inputs, const std::filesystem::path& out, const Strings& texts) {
    auto result = pdf::merge_pdfs(inputs, out);
    ASSERT_TRUE(result) << result.error();
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_texts(out), texts);
}

// Each object gets its own one-entry xref subsection ("number 1"), so numbers may be sparse,
// unordered or carry any generation with no filler entries. Objects 5 and 2 give subsections "5 1"
// and "2 1" and Size 6.
std::string pdf_with_objects(const std::vector<NumberedObject>& objects, const std::string& trailer) {
    // The second header line is a comment of high bytes, marking the file as binary.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    std::uint32_t highest = 0;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += fmt::format("{} {} obj\n{}\nendobj\n", object.number, object.generation, object.body);
        highest = std::max(highest, object.number);
    }
    std::size_t xref = out.size();
    // Entry 0 heads the free list. Each entry, like the ones below, is 20 bytes with the space
    // before "\n".
    out += "xref\n0 1\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        out += fmt::format("{} 1\n{:010} {:05} n \n", objects[i].number, offsets[i], objects[i].generation);
    }
    // The caller's trailer entries follow Size inside the same dictionary.
    out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", highest + 1, trailer, xref);
    return out;
}

namespace {

std::string show_text(const std::string& text, int x = 20, int y = 50) {
    // The text goes between parentheses unescaped, so it must not hold unbalanced parentheses or
    // backslashes.
    return stream_body(fmt::format("BT /F1 18 Tf {} {} Td ({}) Tj ET", x, y, text));
}

}  // namespace

std::string text_pdf(const std::vector<std::string>& texts, double width, double height,
                     const std::vector<std::string>& extra) {
    // The tree root body is a placeholder until the Kids list and the count are known.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (std::size_t k = 1; k <= texts.size(); ++k) {
        // Page k is object 2k+2 and its content 2k+3. With two texts that gives pages 4 and 6,
        // contents 5 and 7, and extras from 8 on.
        kids += fmt::format("{} 0 R ", 2 * k + 2);
        bodies.push_back(fmt::format(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents {} 0 R >>",
            width, height, 2 * k + 3));
        bodies.push_back(show_text(texts[k - 1]));
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, texts.size());
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return hand_pdf(bodies);
}

std::string nested_tree_pdf() {
    return hand_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 300 400] /Resources 9 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Rotate 90 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /MediaBox [0 0 200 250] "
        "/CropBox [0 0 150 200] >>",
        "<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>",
        "<< /Type /Page /Parent 3 0 R /Contents 11 0 R /MediaBox [0 0 500 500] >>",
        "<< /Type /Page /Parent 4 0 R /Contents 12 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Font << /F1 8 0 R >> >>",
        show_text("Alpha"),
        show_text("Beta"),
        show_text("Gamma"),
    });
}

void run_qpdf(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"qpdf"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = run_command(argv);
    // Exit code 3 is qpdf's success with warnings; any other non-zero code throws with qpdf's
    // output.
    if (result.exit_code != 0 && result.exit_code != 3) throw std::runtime_error("qpdf: " + result.output);
}

namespace {

std::string trimmed(std::string text) {
    // Bytes up to and including space are cut from both ends. The unsigned char keeps bytes of 128
    // and up. Text made only of such bytes gives an empty string, because first is then not before
    // last.
    auto keep = [](unsigned char c) { return c > ' '; };
    auto first = std::find_if(text.begin(), text.end(), keep);
    auto last = std::find_if(text.rbegin(), text.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

std::vector<std::string> page_texts(const std::filesystem::path& pdf) {
    std::vector<std::string> texts;
    int pages = poppler_page_count(pdf);
    // Each page is extracted on its own, so page boundaries are kept.
    for (int page = 1; page <= pages; ++page) texts.push_back(trimmed(poppler_text(pdf, page, page)));
    return texts;
}

std::vector<std::string> page_sizes(const std::filesystem::path& pdf) {
    std::vector<std::string> sizes;
    int pages = poppler_page_count(pdf);
    for (int page = 1; page <= pages; ++page) sizes.push_back(poppler_page_size(pdf, page));
    return sizes;
}

int page_rotation(const std::filesystem::path& pdf, int page) {
    auto p = std::to_string(page);
    auto result = run_command({"pdfinfo", "-f", p, "-l", p, pdf.string()});
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find(" rot: ");
        // pdfinfo with -f/-l prints a "Page N rot: R" line; the number after " rot: " is parsed.
        // The function returns -1 when no such line appears.
        if (line.rfind("Page", 0) == 0 && at != std::string::npos) return std::stoi(line.substr(at + 6));
    }
    return -1;
}

std::string object_text(const std::filesystem::path& pdf, std::uint32_t number) {
    const std::string bytes = read_bytes(pdf);
    // The leading newline keeps object 1 from matching "11 0 obj". Only the first match is used.
    const std::string head = fmt::format("\n{} 0 obj", number);
    auto at = bytes.find(head);
    if (at == std::string::npos) return {};
    at += head.size();
    auto end = bytes.find("endobj", at);
    // A body without endobj runs to the end of the file.
    return trimmed(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted, because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace trovik::test
