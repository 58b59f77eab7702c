/*
 * Checks reorder_pages end to end on generated and hand-written PDFs. A successful run lists the
 * pages in the requested order as the kids of one flat /Pages node that keeps the old root's
 * object id, points each page's /Parent at it, and keeps what pages had inherited from the old
 * tree. Bad orders and broken catalogs fail with exact messages and write no output; the output
 * may replace the source, and a failed save leaves the source as it was. root_id finds a loaded
 * Document's page tree root through the trailer and the catalog.
 */
#include "pdf/reorder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vector>

#include "pdf/model/document.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Order = std::vector<std::uint64_t>;

// Precondition: the trailer's /Root and the catalog's /Pages are indirect references to existing
// objects; each step is dereferenced without a check.
ObjectId root_id(const Document& document) {
    auto catalog = document.trailer().get("Root")->as_reference();
    return *document.get(*catalog)->as_dictionary()->get("Pages")->as_reference();
}

TEST(Reorder, WritesTheNewOrderUnderOneFlatRoot) {
    TempDir dir;
    make_numbered_pdf(dir / "three.pdf", 3, 300, 400);
    const std::string before = read_bytes(dir / "three.pdf");
    const Document source = load(dir / "three.pdf");
    // Page ids in the source's first order, from index 0: page p is old_pages[p - 1].
    const auto old_pages = source.page_map();

    // A rotation, the identity order and another rotation, each written over the same out.pdf.
    for (const Order& order : {Order{3, 1, 2}, Order{1, 2, 3}, Order{2, 3, 1}}) {
        auto out = dir / "out.pdf";
        auto result = reorder_pages(dir / "three.pdf", order, out);
        ASSERT_TRUE(result) << result.error();
        std::string why;
        EXPECT_TRUE(qpdf_check(out, &why)) << why;
        Strings texts;
        for (auto p : order) texts.push_back("Page " + std::to_string(p));
        EXPECT_EQ(page_texts(out), texts);

        Document copy = load(out);
        const ObjectId root = root_id(copy);
        EXPECT_EQ(root, root_id(source)) << "the catalog is unchanged";
        const Dictionary& root_dict = *copy.get(root)->as_dictionary();
        // Exactly /Type, /Count and /Kids: nothing else from the old root is kept.
        ASSERT_EQ(root_dict.size(), 3u);
        std::string kids_text;
        // If the old pages were objects 4, 6 and 8, order {3, 1, 2} gives "8 0 R 4 0 R 6 0 R", one
        // space between entries and none at either end.
        for (auto p : order) kids_text += fmt::format("{}{} 0 R", kids_text.empty() ? "" : " ", old_pages[p - 1].number);
        EXPECT_EQ(object_text(out, root.number), fmt::format("<< /Type /Pages /Count 3 /Kids [{}] >>", kids_text));
        // Pages keep their object ids, so each is found by its old position and must now name the
        // root as its parent.
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Dictionary& page = *copy.get(old_pages[i])->as_dictionary();
            EXPECT_EQ(page.get("Parent")->as_reference(), root);
            // In the written text /Parent is the last entry of each page dictionary.
            EXPECT_TRUE(object_text(out, old_pages[i].number).ends_with(fmt::format("/Parent {} 0 R >>", root.number)))
                << object_text(out, old_pages[i].number);
        }
    }
    // Writing to another path leaves the source untouched byte for byte.
    EXPECT_EQ(read_bytes(dir / "three.pdf"), before);
}

TEST(Reorder, PagesKeepWhatTheyInheritedFromTheOldTree) {
    TempDir dir;
    write_bytes(dir / "nested.pdf", nested_tree_pdf());
    auto out = dir / "out.pdf";
    ASSERT_TRUE(reorder_pages(dir / "nested.pdf", Order{3, 1, 2}, out));

    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_texts(out), (Strings{"Gamma", "Alpha", "Beta"}));
    // What the pages inherited must still apply after flattening: Gamma is 150 x 200 and
    // unrotated, Alpha and Beta keep their sizes and a rotation of 90.
    EXPECT_EQ(page_sizes(out), (Strings{"150 x 200", "300 x 400", "500 x 500"}));
    EXPECT_EQ(page_rotation(out, 1), 0);
    EXPECT_EQ(page_rotation(out, 2), 90);
    EXPECT_EQ(page_rotation(out, 3), 90);

    Document copy = load(out);
    // One level under the old root's id; the intermediate nodes stay in the file, unlinked.
    EXPECT_EQ(root_id(copy), (ObjectId{2, 0}));
    // Pages keep their numbers: Alpha, Beta and Gamma are 5, 6 and 7, so order {3, 1, 2} reads 7,
    // 5, 6.
    EXPECT_EQ(copy.page_map(), (std::vector<ObjectId>{{7, 0}, {5, 0}, {6, 0}}));
    ASSERT_NE(copy.get({3, 0}), nullptr);
    ASSERT_NE(copy.get({4, 0}), nullptr);
    // Node 3 is still a /Pages object in the file although the root no longer lists it.
    EXPECT_TRUE(copy.get({3, 0})->as_dictionary()->get("Type")->is_name("Pages"));
    for (std::uint32_t page : {5u, 6u, 7u}) {
        const Dictionary& dict = *copy.get({page, 0})->as_dictionary();
        // The shared /Resources stays one reference to object 9 on every page.
        EXPECT_EQ(dict.get("Resources")->as_reference(), (ObjectId{9, 0})) << page;
        EXPECT_EQ(dict.get("Parent")->as_reference(), (ObjectId{2, 0})) << page;
    }
}

TEST(Reorder, ACatalogPointingStraightAtAPageKeepsThePage) {
    TempDir dir;
    write_bytes(dir / "single.pdf",
                hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Page /MediaBox [0 0 120 140] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents 4 0 R >>",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                          stream_body("BT /F1 18 Tf 10 50 Td (Lonely) Tj ET")}));
    // Poppler reads one page, so an order of length 1 is the one the count check accepts.
    ASSERT_EQ(poppler_page_count(dir / "single.pdf"), 1);
    auto out = dir / "out.pdf";
    ASSERT_TRUE(reorder_pages(dir / "single.pdf", Order{1}, out));

    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_texts(out), (Strings{"Lonely"}));
    EXPECT_EQ(page_sizes(out), (Strings{"120 x 140"}));
    // With no /Pages node to reuse, a new one is written as object 5, after the four existing
    // objects, and the catalog is rewritten to point at it.
    EXPECT_EQ(object_text(out, 5), "<< /Type /Pages /Count 1 /Kids [2 0 R] >>");
    EXPECT_EQ(object_text(out, 1), "<< /Type /Catalog /Pages 5 0 R >>");
}

TEST(Reorder, RejectsOrdersAndStructuresItCannotUse) {
    TempDir dir;
    make_numbered_pdf(dir / "three.pdf", 3);
    const std::string page = "<< /Type /Page /MediaBox [0 0 100 100] >>";
    write_bytes(dir / "no-root.pdf", hand_pdf({page}, ""));
    write_bytes(dir / "direct-root.pdf", hand_pdf({page}, "/Root << /Type /Catalog >>"));
    write_bytes(dir / "dangling-root.pdf", hand_pdf({page}, "/Root 7 0 R"));
    write_bytes(dir / "array-catalog.pdf", hand_pdf({"[/Catalog]"}));
    write_bytes(dir / "no-pages.pdf", hand_pdf({"<< /Type /Catalog >>"}));
    write_bytes(dir / "direct-pages.pdf",
                hand_pdf({"<< /Type /Catalog /Pages << /Type /Pages /Kids [2 0 R] /Count 1 >> >>", page}));
    write_bytes(dir / "junk.pdf", "%PDF-1.7\ngarbage\n");

    // Length is checked before any page number; 0 and 2^64 − 1 are rejected as not found; a Root
    // or Pages given directly instead of by reference counts as missing, and a Root that leads to
    // no object reads the same as one leading to an array.
    const struct {
        const char* source;
        Order order;
        std::string message;
    } cases[] = {
        {"three.pdf", {1, 2}, "Order length (2) does not match page count (3)"},
        {"three.pdf", {1, 2, 3, 1}, "Order length (4) does not match page count (3)"},
        {"three.pdf", {1, 2, 4}, "Page 4 not found in document"},
        {"three.pdf", {0, 1, 2}, "Page 0 not found in document"},
        {"three.pdf", {1, 18446744073709551615u, 2}, "Page 18446744073709551615 not found in document"},
        {"no-root.pdf", {}, "Missing Root in trailer"},
        {"direct-root.pdf", {}, "Missing Root in trailer"},
        {"dangling-root.pdf", {}, "Catalog is not a dictionary"},
        {"array-catalog.pdf", {}, "Catalog is not a dictionary"},
        {"no-pages.pdf", {}, "Missing Pages in Catalog"},
        {"direct-pages.pdf", {}, "Missing Pages in Catalog"},
        {"missing.pdf", {}, "Error loading PDF: "},
        {"junk.pdf", {}, "Error loading PDF: "},
    };
    for (const auto& c : cases) {
        Order order = c.order;
        // A direct page tree may or may not yield pages: give the order the count it needs.
        if (std::string(c.source) == "direct-pages.pdf") {
            auto document = load(dir / c.source);
            for (std::uint64_t p = 1; p <= document.page_map().size(); ++p) order.push_back(p);
        }
        auto result = reorder_pages(dir / c.source, order, dir / "out.pdf");
        ASSERT_FALSE(result) << c.source;
        // A message ending in ": " is only the prefix of a load error, and a reason must follow
        // it.
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(result.error().starts_with(c.message)) << result.error();
            EXPECT_GT(result.error().size(), c.message.size());
        } else {
            EXPECT_EQ(result.error(), c.message) << c.source;
        }
        // No failure may leave an output file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.source;
    }
}

TEST(Reorder, OutputMayBeTheSource) {
    TempDir dir;
    make_numbered_pdf(dir / "doc.pdf", 4);
    ASSERT_TRUE(reorder_pages(dir / "doc.pdf", Order{4, 3, 2, 1}, dir / "doc.pdf"));
    EXPECT_TRUE(qpdf_check(dir / "doc.pdf"));
    EXPECT_EQ(page_texts(dir / "doc.pdf"), (Strings{"Page 4", "Page 3", "Page 2", "Page 1"}));
    // Only doc.pdf remains: no temporary file is left once the output has replaced the source.
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"doc.pdf"}));
}

TEST(Reorder, AFailedSaveKeepsTheSourceAndNamesTheError) {
    TempDir dir;
    make_numbered_pdf(dir / "doc.pdf", 2);
    const std::string before = read_bytes(dir / "doc.pdf");
    // The missing folder makes the save fail, with OS error 2 in the message.
    auto result = reorder_pages(dir / "doc.pdf", Order{2, 1}, dir / "no-such-folder" / "out.pdf");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Error saving PDF: ")) << result.error();
    EXPECT_NE(result.error().find("(os error 2)"), std::string::npos) << result.error();
    EXPECT_EQ(read_bytes(dir / "doc.pdf"), before);
}

}  // namespace
}  // namespace trovik::pdf
