/*
 * Checks load_page_count on three kinds of input: a numbered PDF, qpdf rewrites of it, and
 * hand-written PDFs whose page trees lie about /Count, nest, are empty, are absent or loop back on
 * themselves. The expected counts are the pages a walk of the Kids arrays reaches, not the /Count
 * the root claims. Unreadable inputs must fail with the "Error loading PDF: " prefix and a reason
 * after it, without creating or changing a file.
 */
#include "pdf/page_count.hpp"

#include <gtest/gtest.h>

#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;

TEST(PageCount, CountsThePagesTheTreeYields) {
    TempDir dir;
    make_numbered_pdf(dir / "cairo.pdf", 7);
    // Object streams move the page objects into compressed streams, so the count must be read
    // through that storage too.
    run_qpdf({"--object-streams=generate", (dir / "cairo.pdf").string(), (dir / "objstm.pdf").string()});
    // An empty user password: the file opens without one, so counting must succeed through the
    // decryption.
    run_qpdf({"--encrypt", "", "owner", "256", "--", (dir / "cairo.pdf").string(),
              (dir / "open.pdf").string()});
    // The root claims 10 pages and holds 7.
    std::string kids;
    // Objects are numbered from 1 by their place in bodies, as the catalog's 2 0 R shows; the
    // Pages body is filled once the kids are known.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    for (int k = 0; k < 7; ++k) {
        // Pages take objects 3 to 9: k = 0 gives "3 0 R", k = 6 gives "9 0 R".
        kids += std::to_string(k + 3) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    }
    // /Count 10 over seven kids: the expected 7 shows the count comes from the kids.
    bodies[1] = "<< /Type /Pages /Count 10 /Kids [" + kids + "] >>";
    write_bytes(dir / "lying.pdf", hand_pdf(bodies));
    write_bytes(dir / "nested.pdf", nested_tree_pdf());
    write_bytes(dir / "empty.pdf", hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [] /Count 0 >>"}));
    // No /Pages at all is expected to give 0 pages, not an error.
    write_bytes(dir / "no-pages.pdf", hand_pdf({"<< /Type /Catalog >>"}));
    // Kids that lead back up the tree.
    write_bytes(dir / "cycle.pdf",
                hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
                          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R 3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>"}));

    // In cycle.pdf only object 4 is a page; the expected 1 means nodes met again add no pages and
    // the walk still ends.
    const struct {
        const char* file;
        std::uint64_t pages;
    } cases[] = {
        {"cairo.pdf", 7}, {"objstm.pdf", 7}, {"open.pdf", 7},     {"lying.pdf", 7},
        {"nested.pdf", 3}, {"empty.pdf", 0}, {"no-pages.pdf", 0}, {"cycle.pdf", 1},
    };
    for (const auto& c : cases) {
        auto count = load_page_count(dir / c.file);
        ASSERT_TRUE(count) << c.file << ": " << count.error();
        EXPECT_EQ(*count, c.pages) << c.file;
    }
}

TEST(PageCount, UnreadableFilesGiveTheLoadMessage) {
    TempDir dir;
    write_bytes(dir / "text.pdf", "just some words, no PDF here\n");
    make_numbered_pdf(dir / "plain.pdf", 2);
    // The user password "user" is needed here, so locked.pdf must fail where open.pdf succeeds,
    // with a reason naming the password.
    run_qpdf({"--encrypt", "user", "owner", "256", "--", (dir / "plain.pdf").string(),
              (dir / "locked.pdf").string()});
    const std::string before = read_bytes(dir / "text.pdf");

    for (const char* file : {"missing.pdf", "text.pdf", "locked.pdf"}) {
        auto count = load_page_count(dir / file);
        ASSERT_FALSE(count) << file;
        EXPECT_TRUE(count.error().starts_with("Error loading PDF: ")) << count.error();
        // A reason must follow the prefix.
        EXPECT_GT(count.error().size(), std::string("Error loading PDF: ").size()) << file;
    }
    EXPECT_NE(load_page_count(dir / "locked.pdf").error().find("password"), std::string::npos);
    EXPECT_EQ(read_bytes(dir / "text.pdf"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.pdf"));
}

TEST(PageCount, ReorderMessagesOfTheMappers) {
    // The same fixed text comes back for any input, even an empty one.
    EXPECT_EQ(missing_pages_error("catalog has no /Pages"), "Missing Pages in Catalog");
    EXPECT_EQ(missing_pages_error(""), "Missing Pages in Catalog");
    EXPECT_EQ(pdf_save_error("No space left on device (os error 28)"),
              "Error saving PDF: No space left on device (os error 28)");
}

}  // namespace
}  // namespace trovik::pdf
