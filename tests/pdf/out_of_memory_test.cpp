// Running out of memory in an operation the window runs ends that operation with a message; the
// program (the window, with everything it holds) goes on.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pdf/creator.hpp"
#include "pdf/merger.hpp"
#include "pdf/page_count.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "support/bounded_child.hpp"
#include "support/hand_pdf.hpp"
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

// Each operation runs once under each bound, from too little for its inputs to enough: every
// run ends with its result (the status 0 of the child), never with the end of the process.
// Which allocation fails first differs between builds; the sweep meets each.
TEST(OutOfMemory, EveryOperationEndsAnAllocationFailureWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's operator new ends the process where it would throw std::bad_alloc";
#endif
    TempDir dir;
    // One page whose content is a large stored stream, as a scanner's or a plotter's may be, and
    // whose piece information holds a large string.
    std::string content = "BT /F1 12 Tf 10 10 Td (large) Tj ET\n";
    content += std::string(8 * mib, ' ');
    write_bytes(dir / "large.pdf",
                hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /PieceInfo 5 0 R >>",
                          stream_body(content), "<< /App << /Private (" + std::string(8 * mib, 'p') + ") >> >>"}));
    std::string text;
    for (int line = 0; text.size() < 4 * mib; ++line) text += fmt::format("line {} of a long text\n", line);
    write_bytes(dir / "long.txt", text);

    struct Operation {
        std::string name;
        std::string no_memory;  // the message of a failed allocation outside the file's loading
        std::function<std::string()> run;
    };
    const std::uint64_t order[] = {1};
    const std::vector<Operation> operations{
        {"merge", "Not enough memory to merge these files",
         [&] { return message_of(merge_pdfs(Paths{dir / "large.pdf", dir / "large.pdf"}, dir / "merged.pdf")); }},
        {"create", "Not enough memory to create the PDF",
         [&] { return message_of(create_pdf(Paths{dir / "long.txt"}, dir / "created.pdf")); }},
        {"split", "Not enough memory to split the PDF",
         [&] { return message_of(split_pdf(dir / "large.pdf", std::vector<PageRange>{{1, 1}}, dir.path())); }},
        {"reorder", "Not enough memory to reorder the pages",
         [&] { return message_of(reorder_pages(dir / "large.pdf", order, dir / "reordered.pdf")); }},
        {"page count", "Error loading PDF: not enough memory to read the file",
         [&] { return message_of(load_page_count(dir / "large.pdf")); }},
    };
    const std::string unloadable = "There is not enough memory to read the file";
    for (const Operation& operation : operations) {
        bool ran_short = false;
        bool succeeded = false;
        for (std::size_t headroom : {2 * mib, 8 * mib, 16 * mib, 32 * mib, 1024 * mib}) {
            const ChildRun run = run_in_bounded_child(headroom, operation.run);
            ASSERT_EQ(run.status, 0) << operation.name << " with " << headroom / mib << " MiB: " << run.report;
            succeeded = succeeded || run.report == "success";
            const bool short_of_memory =
                run.report == operation.no_memory || run.report.find(unloadable) != std::string::npos;
            EXPECT_TRUE(run.report == "success" || short_of_memory)
                << operation.name << " with " << headroom / mib << " MiB: " << run.report;
            ran_short = ran_short || short_of_memory;
        }
        EXPECT_TRUE(ran_short) << operation.name << " never ran short of memory";
        EXPECT_TRUE(succeeded) << operation.name << " never had enough memory";
    }
}

}  // namespace
}  // namespace trovik::pdf
