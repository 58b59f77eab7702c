/*
 * Tests of the model's page tree walk, page deletion, pruning of unreachable objects, object
 * numbering and reference resolution. Most tests write hand-made object bodies to a file with
 * hand_pdf and load it with Document::load. They then compare page_map, reduced to object numbers,
 * against the expected reading order. Several tests also save the result and have qpdf and poppler
 * confirm that other readers agree. Body k of a hand-made file is object k, which is why the
 * catalog body is object 1 and names object 2 as the tree root.
 */
#include "pdf/model/document.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::hand_pdf;
using test::TempDir;

// Drops the generations and keeps the order, so expected page lists can be written as plain
// integers.
std::vector<std::uint32_t> numbers_of(const std::vector<ObjectId>& ids) {
    std::vector<std::uint32_t> numbers;
    for (ObjectId id : ids) numbers.push_back(id.number);
    return numbers;
}

// Every call writes the same hand.pdf, so each call replaces the previous file in the folder.
Document load_hand(const TempDir& dir, const std::vector<std::string>& bodies,
                   const std::string& trailer = "/Root 1 0 R") {
    test::write_bytes(dir / "hand.pdf", hand_pdf(bodies, trailer));
    auto document = Document::load(dir / "hand.pdf");
    EXPECT_TRUE(document) << document.error();
    // A failed load is already reported by the EXPECT above. The test goes on with an empty
    // version 1.4 document so the checks that follow still run.
    return document ? std::move(*document) : Document::create("1.4");
}

// Shared bodies: the catalog points at object 2 as the tree root, and the page names 2 as its
// parent.
const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string page = "<< /Type /Page /Parent 2 0 R >>";

TEST(ModelPageMap, FollowsTheTreeInOrderWhateverItsShape) {
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
        std::string trailer;
        std::vector<std::uint32_t> pages;
    };
    // Worked cases. In the first, root 2 lists [3 4] and node 3 lists [6 5], so the order is 6, 5,
    // 4: kid order, not object number. Count is ignored, and a node reached again through a cycle
    // is skipped. A kid that is a font, an array, a direct value or a dangling reference is
    // dropped. Without /Type, a dictionary with Kids is a node and one without is a page. A page
    // listed twice appears once. A broken catalog or Pages entry gives no pages.
    std::vector<Case> cases{
        {"nested nodes, inherited attributes",
         {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 200 200] >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 5 0 R] /Count 2 /Resources << >> >>",
          "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 3 0 R >>",
          "<< /Type /Page /Parent 3 0 R >>"},
         "/Root 1 0 R",
         {6, 5, 4}},
        {"Count that lies",
         {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 10 >>", page, page},
         "/Root 1 0 R",
         {3, 4}},
        {"cycle in Kids",
         {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
          "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>", page},
         "/Root 1 0 R",
         {4}},
        {"kids that are neither pages nor nodes",
         {catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R 42 /Name 4 0 R 9 0 R 6 0 R] >>", page,
          "<< /Type /Page >>", "<< /Type /Font /Subtype /Type1 >>", "[1 2 3]"},
         "/Root 1 0 R",
         {3, 4}},
        {"untyped leaf and untyped node",
         {catalog, "<< /Kids [3 0 R 4 0 R] >>", "<< /Kids [5 0 R] >>", "<< /Contents 6 0 R >>",
          "<< /MediaBox [0 0 1 1] >>", "(data)"},
         "/Root 1 0 R",
         {5, 4}},
        {"a page listed twice counts once",
         {catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R] >>", page},
         "/Root 1 0 R",
         {3}},
        {"no Root", {catalog, "<< /Type /Pages /Kids [3 0 R] >>", page}, "/Info 3 0 R", {}},
        {"catalog not a dictionary",
         {"[2 0 R]", "<< /Type /Pages /Kids [3 0 R] >>", page},
         "/Root 1 0 R",
         {}},
        {"Pages not a reference",
         {"<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] >> >>", "null", page},
         "/Root 1 0 R",
         {}},
        {"Pages dangling", {"<< /Type /Catalog /Pages 7 0 R >>", "null", page}, "/Root 1 0 R", {}},
    };
    // One folder serves every case, because load_hand overwrites hand.pdf each time.
    TempDir dir;
    for (const auto& c : cases) {
        Document document = load_hand(dir, c.bodies, c.trailer);
        // The case name is printed on failure, so the failing case is easy to find.
        EXPECT_EQ(numbers_of(document.page_map()), c.pages) << c.name;
    }
}

// Node k has Kids [k+1]; the last node holds the only page.
std::vector<std::string> depth_bomb(int depth) {
    // The catalog is object 1, nodes 2 to depth+1 each point at the next number, and the page is
    // depth+2. With depth 2 that is nodes 2→3 and 3→4, and page 4.
    std::vector<std::string> bodies{catalog};
    for (int node = 2; node < depth + 2; ++node) {
        bodies.push_back(fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", node + 1));
    }
    bodies.push_back("<< /Type /Page >>");
    return bodies;
}

TEST(ModelPageMap, ADepthBombIsWalkedAndPagesCanBeDeletedFromIt) {
    TempDir dir;
    // 50,000 nested nodes: the walk must reach the single page at 50,002, and deletion must handle
    // the same depth.
    const int depth = 50000;
    Document document = load_hand(dir, depth_bomb(depth));
    ASSERT_EQ(numbers_of(document.page_map()), (std::vector<std::uint32_t>{depth + 2}));
    std::uint32_t first = 1;
    // Positions passed to delete_pages count from 1, so this deletes the first and only page.
    document.delete_pages(std::span(&first, 1));
    EXPECT_TRUE(document.page_map().empty());
    // The root's Count drops to 0 even though the page sat 50,000 levels below it.
    EXPECT_EQ(*document.get({2, 0})->as_dictionary()->get("Count"), Object(0));
}

TEST(ModelPageMap, ACycleLeftByTheWalkCanBeSavedAndLoadedAgain) {
    TempDir dir;
    // The root lists itself as a kid. The load keeps that cycle, the save must write it out, and
    // the reloaded file must still give page 3.
    Document document = load_hand(dir, {catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>", page});
    ASSERT_TRUE(document.save(dir / "out.pdf"));
    auto again = Document::load(dir / "out.pdf");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(numbers_of(again->page_map()), (std::vector<std::uint32_t>{3}));
}

// Root 2 -> [node 3 -> [p5 p6], p4, node 7 -> [node 8 -> [p9 p10]]], cairo-like text pages.
TEST(ModelDeletePages, NestedTreeKeepsOrderAndCountsAndReadersAgree) {
    TempDir dir;
    auto content = [](const char* text) {
        return test::stream_body(fmt::format("BT /F1 24 Tf 50 150 Td ({}) Tj ET", text));
    };
    auto leaf = [](int parent, int contents) {
        return fmt::format("<< /Type /Page /Parent {} 0 R /Contents {} 0 R >>", parent, contents);
    };
    // Contents 12 to 16 read Third, First, Second, Fourth, Fifth. Page order 5, 6, 4, 9, 10
    // therefore reads First to Fifth, and the MediaBox and font come only from root 2.
    std::vector<std::string> bodies{
        catalog,
        "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] /Count 5 /MediaBox [0 0 300 300]"
        " /Resources << /Font << /F1 11 0 R >> >> >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
        leaf(2, 12),
        leaf(3, 13),
        leaf(3, 14),
        "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 7 0 R /Kids [9 0 R 10 0 R] /Count 2 >>",
        leaf(8, 15),
        leaf(8, 16),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        content("Third"),
        content("First"),
        content("Second"),
        content("Fourth"),
        content("Fifth"),
    };
    Document document = load_hand(dir, bodies);
    ASSERT_EQ(numbers_of(document.page_map()), (std::vector<std::uint32_t>{5, 6, 4, 9, 10}));
    ASSERT_TRUE(document.save(dir / "all.pdf"));
    ASSERT_EQ(test::poppler_page_count(dir / "all.pdf"), 5);

    // Pages 1 and 4: one from node 3, one from the two-deep node 8; out of range is ignored.
    std::vector<std::uint32_t> gone{4, 1, 99, 0};
    // Positions 1 and 4 are pages 5 and 9. Positions 99 and 0 fall outside the 1–5 range and
    // change nothing.
    document.delete_pages(gone);
    EXPECT_EQ(numbers_of(document.page_map()), (std::vector<std::uint32_t>{6, 4, 10}));
    // Deleted page objects leave the store, not only the Kids arrays.
    EXPECT_EQ(document.get({5, 0}), nullptr);
    EXPECT_EQ(document.get({9, 0}), nullptr);
    auto count = [&](std::uint32_t node) {
        return document.get({node, 0})->as_dictionary()->get("Count")->as_integer().value_or(-1);
    };
    // Each ancestor loses one per deleted page below it. Root 5→3, node 3 2→1, node 7 2→1 and node
    // 8 2→1; node 7 loses one through the page deleted two levels down.
    EXPECT_EQ(count(2), 3);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(count(7), 1);
    EXPECT_EQ(count(8), 1);

    ASSERT_TRUE(document.save(dir / "cut.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "cut.pdf", &why)) << why;
    ASSERT_EQ(test::poppler_page_count(dir / "cut.pdf"), 3);
    // The 300 × 300 MediaBox is still inherited from the root after the cut.
    EXPECT_EQ(test::poppler_page_size(dir / "cut.pdf", 1), "300 x 300");
    std::string text = test::poppler_text(dir / "cut.pdf");
    auto second = text.find("Second");
    auto third = text.find("Third");
    auto fifth = text.find("Fifth");
    ASSERT_NE(fifth, std::string::npos) << text;
    // The remaining pages read Second, Third, Fifth in that order, and neither deleted text
    // appears.
    EXPECT_TRUE(second < third && third < fifth) << text;
    EXPECT_EQ(text.find("First"), std::string::npos);
    EXPECT_EQ(text.find("Fourth"), std::string::npos);
}

TEST(ModelDeletePages, CairoDocumentSplitLikeARangeAndPruned) {
    TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 5);
    auto document = Document::load(dir / "in.pdf");
    ASSERT_TRUE(document) << document.error();
    // The copy is what gets cut; the loaded document keeps all five pages, as the last check
    // shows.
    Document copy = document->deep_copy();
    std::vector<std::uint32_t> outside{1, 2, 5};
    copy.delete_pages(outside);
    // remove_unreachable returns the ids it dropped. Each of them must then be missing from get.
    auto removed = copy.remove_unreachable();
    EXPECT_FALSE(removed.empty());  // the deleted pages' content streams
    for (ObjectId id : removed) EXPECT_EQ(copy.get(id), nullptr);
    ASSERT_TRUE(copy.save(dir / "out.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;
    ASSERT_EQ(test::poppler_page_count(dir / "out.pdf"), 2);
    // With pages 1, 2 and 5 gone, "Page 3" and "Page 4" become the first and second pages.
    EXPECT_NE(test::poppler_text(dir / "out.pdf", 1, 1).find("Page 3"), std::string::npos);
    EXPECT_NE(test::poppler_text(dir / "out.pdf", 2, 2).find("Page 4"), std::string::npos);
    // The copy is independent of the loaded document.
    EXPECT_EQ(document->page_map().size(), 5u);
}

TEST(ModelRemoveUnreachable, KeepsWhatTheTrailerReachesThroughStreamsAndCycles) {
    TempDir dir;
    // Reached: 1→2→3, then 3's stream 4, whose dictionary leads to 5. Object 5 points back to 4,
    // and the trailer's Info reaches 9. Orphan 6 and the 7↔8 loop reach each other at most, never
    // the trailer.
    Document document = load_hand(
        dir,
        {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
         test::stream_body("q Q", "/Extra 5 0 R"), "<< /Back 4 0 R >>", "(orphan)",
         "<< /Loop 8 0 R >>", "<< /Loop 7 0 R >>", "(info)"},
        "/Root 1 0 R /Info 9 0 R");
    auto removed = document.remove_unreachable();
    // The removed ids come back in ascending order, and the cycle 7↔8 is dropped even though each
    // is referenced.
    EXPECT_EQ(numbers_of(removed), (std::vector<std::uint32_t>{6, 7, 8}));
    std::vector<std::uint32_t> kept;
    // objects() is expected to iterate in ascending object number.
    for (const auto& entry : document.objects()) kept.push_back(entry.first.number);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 9}));
}

TEST(ModelDocument, NumberingOfStoredObjects) {
    Document document = Document::create("1.7");
    EXPECT_EQ(document.version(), "1.7");
    EXPECT_EQ(document.max_object_number(), 0u);
    EXPECT_TRUE(document.objects().empty());
    EXPECT_EQ(document.trailer().size(), 0u);

    // In an empty document the first store_next takes number 1.
    EXPECT_EQ(document.store_next(Object(1)), (ObjectId{1, 0}));
    // Raising the maximum by two reserves 2 and 3, so the next store_next skips to 4.
    document.set_max_object_number(document.max_object_number() + 2);  // reserve 2 and 3
    EXPECT_EQ(document.store_next(Object(4)), (ObjectId{4, 0}));
    // Storing id 10 directly, with generation 2, raises the maximum to 10.
    document.store({10, 2}, Object(10));
    EXPECT_EQ(document.max_object_number(), 10u);
    document.set_max_object_number(5);  // never below a number in use
    EXPECT_EQ(document.max_object_number(), 10u);
    // The next free number follows the highest in use: 11.
    EXPECT_EQ(document.store_next(Object(11)), (ObjectId{11, 0}));
    // Storing under an existing id replaces the object. The count stays at four: 1, 4, 10 and 11.
    document.store({4, 0}, Object::name("replaced"));
    EXPECT_EQ(*document.get({4, 0}), Object::name("replaced"));
    EXPECT_EQ(document.objects().size(), 4u);

    // make_stream replaces the stale Length 999 with the data size, 5. The Length entry ends up
    // last because setting a key moves it to the end.
    Object stream =
        Document::make_stream(Dictionary{{"Length", Object(999)}, {"A", Object(1)}}, "12345");
    const Dictionary& dict = stream.as_stream()->dict;
    EXPECT_EQ(*dict.get("Length"), Object(5));
    EXPECT_EQ(dict.entries().back().first, "Length");
}

TEST(ModelDocument, ResolveFollowsABoundedChain) {
    Document document = Document::create("1.4");
    // 1→2 is a chain that ends in a string, 3↔4 is a reference cycle, and 9 is never stored.
    document.store({1, 0}, Object::reference(2));
    document.store({2, 0}, Object::string("end"));
    document.store({3, 0}, Object::reference(4));
    document.store({4, 0}, Object::reference(3));
    EXPECT_EQ(*document.resolve(Object::reference(1)), Object::string("end"));
    // The cycle resolves to nullptr instead of looping, just as a missing id does.
    EXPECT_EQ(document.resolve(Object::reference(3)), nullptr);
    EXPECT_EQ(document.resolve(Object::reference(9)), nullptr);
    EXPECT_EQ(document.resolve(Object::reference(2, 1)), nullptr);  // generation matters
    Object direct(7);
    // A direct object resolves to itself: the same address, not a copy.
    EXPECT_EQ(document.resolve(direct), &direct);
}

}  // namespace
}  // namespace trovik::pdf
