/*
 * Checks that a three-page cairo fixture passes qpdf's check, and that poppler reads its page
 * count, the size of page 2 and the text on that page.
 */
#include "support/pdf_fixtures.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

TEST(Fixtures, CairoPdfIsReadByTheIndependentTools) {
    TempDir dir;
    make_numbered_pdf(dir / "n.pdf", 3, 300, 400);
    EXPECT_TRUE(qpdf_check(dir / "n.pdf"));
    EXPECT_EQ(poppler_page_count(dir / "n.pdf"), 3);
    EXPECT_EQ(poppler_page_size(dir / "n.pdf", 2), "300 x 400");
    EXPECT_NE(poppler_text(dir / "n.pdf", 2, 2).find("Page 2"), std::string::npos);
}

}  // namespace
}  // namespace trovik::test
