// Every operation over page trees that are broken in the ways real files are: no crash, no
// change to any input, and either a message or a file that opens wherever the input did.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/merger.hpp"
#include "pdf/ops_fixtures.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;

// Object 1 of every hand-built file below; it points at object 2 as the page-tree root, since the
// bodies are numbered from 1 in list order.
const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// The parent text goes in verbatim, so a case can put a reference or a whole dictionary there.
std::string page(const std::string& parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + parent + " /MediaBox [0 0 100 100] " + extra + " >>";
}

// A chain of n nodes, each the only kid of the one above, with one page at the bottom.
std::string deep_chain(int n) {
    // The catalog is object 1 and the node made at step k is object k+2, whose single kid is
    // object k+3. For n = 3 that gives nodes 2, 3 and 4, and a page that is object 5 with Parent
    // 4.
    std::vector<std::string> bodies{catalog};
    for (int k = 0; k < n; ++k) {
        bodies.push_back("<< /Type /Pages /Parent " + std::to_string(k + 1) + " 0 R /Kids [" +
                         std::to_string(k + 3) + " 0 R] /Count 1 >>");
    }
    // Node 2 is the root: this replaces its Parent (which would name the catalog) with a MediaBox,
    // so the bottom page has a size only by inheriting it through all n levels.
    bodies[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 120 120] >>";
    // The page is body n+1, which is object n+2, and hangs from the last node, n+1.
    bodies.push_back("<< /Type /Page /Parent " + std::to_string(n + 1) + " 0 R >>");
    return hand_pdf(bodies);
}

std::string nested_arrays(int depth) {
    // A reference wrapped in depth pairs of brackets; depth 2 gives "[[3 0 R]]".
    return std::string(static_cast<std::size_t>(depth), '[') + "3 0 R" + std::string(static_cast<std::size_t>(depth), ']');
}

struct Malformed {
    // Used both as the gtest trace label and as the file name the bytes are written under.
    const char* name;
    std::string bytes;
};

std::vector<Malformed> malformed_files() {
    // These are, in order: a root that lists itself as a kid, a Parent loop that skips the root, a
    // page that is its own parent, Kids holding a missing object, bare numbers, a string, an array
    // and a stream, inherited entries pointing at nothing, a root that is a page, a dictionary
    // given as Parent, a chain 3000 nodes deep, arrays nested 400 deep, and a root with no Kids.
    return {
        {"kids-cycle", hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
                                 "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R 3 0 R] /Count 1 >>",
                                 page("3 0 R")})},
        {"parent-cycle", hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
                                   "<< /Type /Page /Parent 4 0 R >>",
                                   "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"})},
        {"own-parent", hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 3 0 R >>"})},
        {"odd-kids", hand_pdf({catalog, "<< /Type /Pages /Kids [99 0 R 7 3 0 R (x) 4 0 R 5 0 R] /Count 9 >>",
                               page("2 0 R"), "[1 2 3]", stream_body("not a page")})},
        {"dangling-inherited", hand_pdf({catalog,
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 98 0 R "
                                         "/MediaBox 97 0 R /Rotate 96 0 R >>",
                                         "<< /Type /Page /Parent 2 0 R >>"})},
        {"pages-is-a-page", hand_pdf({catalog, "<< /Type /Page /MediaBox [0 0 100 100] >>"})},
        {"parent-not-a-reference", hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                             page("<< /MediaBox [0 0 1 1] >>"), font})},
        {"deep-chain", deep_chain(3000)},
        {"nested-arrays", hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    page("2 0 R", "/Deep " + nested_arrays(400))})},
        {"no-kids", hand_pdf({catalog, "<< /Type /Pages /Count 4 >>"})},
    };
}

TEST(MalformedInputs, NoOperationCrashesOrChangesItsInput) {
    TempDir dir;
    // A well-formed two-page partner for the merges. Its bytes are snapshotted to prove no case
    // writes to it.
    make_numbered_pdf(dir / "good.pdf", 2);
    const std::string good = read_bytes(dir / "good.pdf");
    for (const auto& file : malformed_files()) {
        SCOPED_TRACE(file.name);
        auto bad = dir / (std::string(file.name) + ".pdf");
        write_bytes(bad, file.bytes);
        auto count = load_page_count(bad);
        // Counting must succeed for every case, even if the count is zero, because the later steps
        // depend on it.
        ASSERT_TRUE(count) << count.error();

        std::vector<std::filesystem::path> outputs;
        // A successful result only records the output for the opening check below. A failed one
        // must carry a non-empty message, so no failure is silent.
        auto try_output = [&](const OperationResult& result, const std::filesystem::path& out) {
            if (result) outputs.push_back(out);
            else EXPECT_FALSE(result.error().empty());
        };
        // Each broken file is tried both as the merge target and as an appended file.
        try_output(merge_pdfs(std::vector{bad, dir / "good.pdf"}, dir / "m1.pdf"), dir / "m1.pdf");
        try_output(merge_pdfs(std::vector{dir / "good.pdf", bad}, dir / "m2.pdf"), dir / "m2.pdf");
        std::vector<std::uint64_t> order;
        // Lists the pages in reverse. With a count of 0 the loop never runs, and at p = 1 the
        // unsigned decrement ends it before p reaches 0.
        for (std::uint64_t p = *count; p >= 1; --p) order.push_back(p);
        try_output(reorder_pages(bad, order, dir / "r.pdf"), dir / "r.pdf");
        if (*count > 0) {
            // Splitting into the whole file and its last page must succeed outright whenever there
            // is a page to split.
            auto parts = split_pdf(bad, std::vector<PageRange>{{1, *count}, {*count, *count}}, dir.path());
            ASSERT_TRUE(parts) << parts.error();
            outputs.insert(outputs.end(), parts->begin(), parts->end());
        }

        // What a reader could open, it can still open after the operation.
        if (poppler_page_count(bad) >= 0) {
            // Outputs are held to this only when poppler opens the input (a count of 0 or more).
            // An input it rejects sets no bar for its outputs.
            for (const auto& out : outputs) EXPECT_GE(poppler_page_count(out), 0) << out;
        }
        // Every operation, successful or not, leaves the broken input byte for byte as written.
        EXPECT_EQ(read_bytes(bad), file.bytes);
        EXPECT_EQ(read_bytes(dir / "good.pdf"), good);
        // Clears this case's outputs so none is mistaken for an output of the next case.
        for (const auto& out : outputs) std::filesystem::remove(out);
    }
}

}  // namespace
}  // namespace trovik::pdf
