/*
 * Checks split_pdf, which writes one file per page range into a folder, each named from the
 * source's stem and the range's 1-based place in the list. whole_copy_of_range builds the
 * reference output: a deep copy of the source with every page outside the range deleted and
 * unreached objects removed, then serialized, and several tests require each part to equal it byte
 * for byte. The other tests cover names from odd stems, inherited attributes, object streams and
 * encryption, validation that stops at the first bad range, load and save errors, a blocked part
 * that leaves nothing, and overwriting an existing part.
 */
#include "pdf/splitter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "pdf/model/document.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Strings = std::vector<std::string>;
using Ranges = std::vector<PageRange>;

// Inclusive: numbered(5, 7) gives "Page 5", "Page 6", "Page 7", the texts of those pages in a
// numbered PDF; first greater than last gives an empty list.
Strings numbered(int first, int last) {
    Strings texts;
    for (int k = first; k <= last; ++k) texts.push_back("Page " + std::to_string(k));
    return texts;
}

// What a part must hold: a whole copy of the source with the pages outside the range deleted
// and what nothing reaches then dropped.
std::expected<std::string, std::string> whole_copy_of_range(const Document& source, const PageRange& range) {
    // Page numbers are 1-based and compared with the range's bounds as they stand.
    const auto total = static_cast<std::uint32_t>(source.page_map().size());
    // The deletion works on a copy, so one loaded source serves every range of a case.
    Document whole = source.deep_copy();
    std::vector<std::uint32_t> unwanted;
    // For a 10-page source and range 5-7 this collects pages 1-4 and 8-10.
    for (std::uint32_t p = 1; p <= total; ++p) {
        if (p < range.start || p > range.end) unwanted.push_back(p);
    }
    whole.delete_pages(unwanted);
    // Once the pages are deleted, objects that nothing reaches any more are dropped, as the split
    // must do.
    whole.remove_unreachable();
    // These serialized bytes are what the split's part must equal exactly.
    return whole.serialize();
}

TEST(Split, WritesOneFilePerRangeNumberedByItsPlaceInTheList) {
    TempDir dir;
    make_numbered_pdf(dir / "report.final.pdf", 10, 300, 400);
    const std::string before = read_bytes(dir / "report.final.pdf");
    // Ranges may come in any order, overlap, or cover the whole document; each file holds its
    // range's pages in page order.
    const struct {
        Ranges ranges;
        std::vector<Strings> texts;  // per written file
    } cases[] = {
        {{{5, 7}, {1, 2}}, {numbered(5, 7), numbered(1, 2)}},
        {{{1, 3}, {2, 4}}, {numbered(1, 3), numbered(2, 4)}},
        {{{10, 10}, {1, 10}, {4, 4}}, {numbered(10, 10), numbered(1, 10), numbered(4, 4)}},
    };
    for (const auto& c : cases) {
        auto out = dir / "out";
        // A fresh folder for each case, so folder_entries sees only that case's parts.
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        auto written = split_pdf(dir / "report.final.pdf", c.ranges, out);
        ASSERT_TRUE(written) << written.error();
        ASSERT_EQ(written->size(), c.ranges.size());
        Strings names;
        for (std::size_t k = 0; k < c.ranges.size(); ++k) {
            // Parts are numbered by their place in the list, not by page: range 5-7 listed first
            // is report.final_1.pdf, and only the last dot ends the stem.
            auto name = "report.final_" + std::to_string(k + 1) + ".pdf";
            names.push_back(name);
            // The returned paths follow the order of the ranges.
            EXPECT_EQ((*written)[k], out / name);
            std::string why;
            EXPECT_TRUE(qpdf_check(out / name, &why)) << why;
            EXPECT_EQ(page_texts(out / name), c.texts[k]) << name;
            EXPECT_EQ(page_sizes(out / name), Strings(c.texts[k].size(), "300 x 400")) << name;
        }
        std::sort(names.begin(), names.end());
        // The folder must hold exactly the parts, with no temporary file.
        EXPECT_EQ(folder_entries(out), names);
    }
    EXPECT_EQ(read_bytes(dir / "report.final.pdf"), before);
}

TEST(Split, FileNamesComeFromTheStem) {
    TempDir dir;
    make_numbered_pdf(dir / "original.pdf", 2);
    const struct {
        std::string source;
        std::string first_output;
    } cases[] = {
        {"report.final.pdf", "report.final_1.pdf"},
        {"plain", "plain_1.pdf"},
        // Leading dots would hide the parts.
        {".hidden", "hidden_1.pdf"},
        {".pdf", "pdf_1.pdf"},
        // Not UTF-8: the stem's own bytes, so that another such name cannot share the parts.
        {"bad\xff.pdf", "bad\xff_1.pdf"},
        {"bad\xfe.pdf", "bad\xfe_1.pdf"},
    };
    for (const auto& c : cases) {
        // Each case copies the same two-page source under a new name next to the others.
        std::filesystem::copy_file(dir / "original.pdf", dir / c.source);
        auto out = dir / "out";
        // create_directory returns false without throwing when the folder exists, so every case
        // adds its parts to the same folder.
        std::filesystem::create_directory(out);
        auto written = split_pdf(dir / c.source, Ranges{{1, 1}, {2, 2}}, out);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(written->front().filename().string(), c.first_output);
        EXPECT_EQ(poppler_page_count(written->front()), 1);
    }
    // All twelve parts coexist, so no two stems collided; the list is in byte order, 0xfe before
    // 0xff.
    EXPECT_EQ(folder_entries(dir / "out"),
              (Strings{"bad\xfe_1.pdf", "bad\xfe_2.pdf", "bad\xff_1.pdf", "bad\xff_2.pdf", "hidden_1.pdf",
                       "hidden_2.pdf", "pdf_1.pdf", "pdf_2.pdf", "plain_1.pdf", "plain_2.pdf",
                       "report.final_1.pdf", "report.final_2.pdf"}));
}

TEST(Split, KeepsSizeResourcesAndTextOfPagesThatInherit) {
    TempDir dir;
    write_bytes(dir / "nested.pdf", nested_tree_pdf());
    // The parts go into the source's own folder; the third range overlaps the second.
    auto written = split_pdf(dir / "nested.pdf", Ranges{{1, 1}, {3, 3}, {2, 3}}, dir.path());
    ASSERT_TRUE(written) << written.error();
    // Per part, each page's text, size and rotation, which the pages of nested.pdf inherit from
    // the tree.
    const struct {
        Strings texts;
        Strings sizes;
        std::vector<int> rotations;
    } expected[] = {
        {{"Alpha"}, {"300 x 400"}, {90}},
        {{"Gamma"}, {"150 x 200"}, {0}},
        {{"Beta", "Gamma"}, {"500 x 500", "150 x 200"}, {90, 0}},
    };
    for (std::size_t k = 0; k < written->size(); ++k) {
        const auto& file = (*written)[k];
        std::string why;
        EXPECT_TRUE(qpdf_check(file, &why)) << why;
        EXPECT_EQ(page_texts(file), expected[k].texts) << file;
        EXPECT_EQ(page_sizes(file), expected[k].sizes) << file;
        // Rotation is read page by page, from 1.
        for (std::size_t p = 0; p < expected[k].rotations.size(); ++p) {
            EXPECT_EQ(page_rotation(file, static_cast<int>(p + 1)), expected[k].rotations[p]) << file;
        }
    }
}

TEST(Split, DropsWhatNothingReachesAndReadsEveryStorage) {
    TempDir dir;
    // Object 10 is referenced by nothing.
    write_bytes(dir / "orphan.pdf", text_pdf({"One", "Two", "Three"}, 300, 400, {"<< /Orphan true >>"}));
    // Both the whole range and the single page must leave out object 10.
    auto written = split_pdf(dir / "orphan.pdf", Ranges{{1, 3}, {2, 2}}, dir.path());
    ASSERT_TRUE(written) << written.error();
    for (const auto& file : *written) {
        auto document = Document::load(file);
        ASSERT_TRUE(document) << document.error();
        // Every object in each part is searched for the /Orphan key, not only those the root
        // reaches.
        for (const auto& [id, object] : document->objects()) {
            const Dictionary* dict = object.as_dictionary();
            EXPECT_FALSE(dict && dict->contains("Orphan")) << file;
        }
    }
    EXPECT_EQ(page_texts((*written)[0]), (Strings{"One", "Two", "Three"}));
    auto second = Document::load((*written)[1]);
    ASSERT_TRUE(second);
    // The page-2 part holds only what page Two needs.
    EXPECT_EQ(second->objects().size(), 5u) << "catalog, root, font, page, content";

    make_numbered_pdf(dir / "plain.pdf", 4);
    // Object streams, then AES-128 with an empty user password: the split must read pages from
    // both kinds of storage.
    run_qpdf({"--object-streams=generate", (dir / "plain.pdf").string(), (dir / "objstm.pdf").string()});
    run_qpdf({"--encrypt", "", "owner", "128", "--use-aes=y", "--", (dir / "plain.pdf").string(),
              (dir / "aes.pdf").string()});
    for (const char* source : {"objstm.pdf", "aes.pdf"}) {
        auto parts = split_pdf(dir / source, Ranges{{3, 4}}, dir.path());
        ASSERT_TRUE(parts) << source << ": " << parts.error();
        std::string why;
        EXPECT_TRUE(qpdf_check(parts->front(), &why)) << why;
        EXPECT_EQ(page_texts(parts->front()), numbered(3, 4)) << source;
    }
}

TEST(Split, StopsAtTheFirstInvalidRangeKeepingEarlierFiles) {
    TempDir dir;
    make_numbered_pdf(dir / "ten.pdf", 10);
    write_bytes(dir / "none.pdf", hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [] /Count 0 >>"}));
    // huge is 2^64 − 1 and must be printed whole; likewise 4294967297 is 2^32 + 1, which cut to 32
    // bits would read as page 1 and pass.
    constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
    // A bad range ends the split: the part for a good range before it stays, none after it is
    // written. Start above end and page 0 are invalid, and a document of 0 pages accepts no range.
    const struct {
        const char* source;
        Ranges ranges;
        const char* message;
        Strings left;
    } cases[] = {
        {"ten.pdf", {{1, 3}, {12, 12}, {4, 5}}, "Invalid page range: 12-12 (total pages: 10)", {"ten_1.pdf"}},
        {"ten.pdf", {{0, 2}}, "Invalid page range: 0-2 (total pages: 10)", {}},
        {"ten.pdf", {{2, 3}, {4, 3}}, "Invalid page range: 4-3 (total pages: 10)", {"ten_1.pdf"}},
        {"ten.pdf", {{1, 11}}, "Invalid page range: 1-11 (total pages: 10)", {}},
        // Values past 32 bits are compared whole, not cut down to a page number.
        {"ten.pdf", {{1, 4294967297}}, "Invalid page range: 1-4294967297 (total pages: 10)", {}},
        {"ten.pdf", {{huge, huge}}, "Invalid page range: 18446744073709551615-18446744073709551615 (total pages: 10)", {}},
        {"none.pdf", {{1, 0}}, "Invalid page range: 1-0 (total pages: 0)", {}},
    };
    for (const auto& c : cases) {
        auto out = dir / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        auto written = split_pdf(dir / c.source, c.ranges, out);
        ASSERT_FALSE(written) << c.message;
        EXPECT_EQ(written.error(), c.message);
        EXPECT_EQ(folder_entries(out), c.left) << c.message;
        // Only the first range can come before the error in these cases, so any file left holds
        // ranges[0]'s pages.
        for (const auto& name : c.left) EXPECT_EQ(page_texts(out / name), numbered(static_cast<int>(c.ranges[0].start), static_cast<int>(c.ranges[0].end)));
    }
}

// The split copies only what a range keeps; the files must be what deleting the other pages
// from a whole copy and dropping the unreachable objects gives.
TEST(Split, WritesWhatAWholeCopyWouldGive) {
    TempDir dir;
    write_bytes(dir / "nested.pdf", nested_tree_pdf());
    make_numbered_pdf(dir / "cairo.pdf", 6);
    run_qpdf({"--object-streams=generate", (dir / "cairo.pdf").string(), (dir / "objstm.pdf").string()});
    // Pages that point at each other (a link on page 1 to page 2, an open action on page 3), a
    // shared resource, a content reachable only from page 2, and an object nothing reaches.
    write_bytes(dir / "linked.pdf",
                hand_pdf({"<< /Type /Catalog /Pages 2 0 R /OpenAction [6 0 R /Fit] >>",
                          "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 /Resources 3 0 R >>",
                          "<< /Font << /F1 10 0 R >> >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R "
                          "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [5 0 R /Fit] >>] >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 210 210] /Contents 8 0 R >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 220 220] /Contents 9 0 R >>",
                          stream_body("BT /F1 12 Tf 10 10 Td (First) Tj ET"),
                          stream_body("BT /F1 12 Tf 10 10 Td (Second) Tj ET"),
                          stream_body("BT /F1 12 Tf 10 10 Td (Third) Tj ET"),
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                          "<< /Unused true >>"}));
    // Each source gets single pages and longer ranges; in linked.pdf pages refer to one another,
    // so a part must keep or drop those links exactly as the whole copy does.
    const struct {
        const char* source;
        Ranges ranges;
    } cases[] = {
        {"nested.pdf", {{1, 1}, {2, 3}, {3, 3}, {1, 3}}},
        {"cairo.pdf", {{2, 4}, {6, 6}, {1, 6}}},
        {"objstm.pdf", {{1, 1}, {3, 6}}},
        {"linked.pdf", {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {2, 3}, {1, 3}}},
    };
    for (const auto& c : cases) {
        // One folder per source, so the paths checked at the end name exactly one part each.
        auto out = dir / ("out-" + std::string(c.source));
        std::filesystem::create_directory(out);
        auto written = split_pdf(dir / c.source, c.ranges, out);
        ASSERT_TRUE(written) << c.source << ": " << written.error();
        auto source = Document::load(dir / c.source);
        ASSERT_TRUE(source) << source.error();
        for (std::size_t k = 0; k < c.ranges.size(); ++k) {
            auto expected = whole_copy_of_range(*source, c.ranges[k]);
            ASSERT_TRUE(expected) << expected.error();
            // Byte equality: the split must write exactly what deleting and pruning a whole copy
            // writes.
            EXPECT_EQ(read_bytes((*written)[k]), *expected) << c.source << " range " << k + 1;
            std::string why;
            EXPECT_TRUE(qpdf_check((*written)[k], &why)) << why;
        }
    }
    // linked_2.pdf is range 2-2 and linked_5.pdf is range 2-3.
    EXPECT_EQ(page_texts(dir / "out-linked.pdf" / "linked_2.pdf"), (Strings{"Second"}));
    EXPECT_EQ(page_texts(dir / "out-linked.pdf" / "linked_5.pdf"), (Strings{"Second", "Third"}));
}

// Trees whose deletion touches more than one Kids array or a Count stored elsewhere, and a
// catalog that the page tree takes for a page: each range gives what a whole copy with the
// other pages deleted and the rest pruned gives.
TEST(Split, OddPageTreesGiveWhatAWholeCopyWouldGive) {
    TempDir dir;
    // Every page names object 2 as its parent, even those listed under another node.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
    const struct {
        const char* name;
        std::vector<NumberedObject> objects;
        Ranges ranges;
    } cases[] = {
        // Count is an object of its own: once replaced, nothing reaches it.
        {"indirect-count.pdf",
         {{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, 0, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 9 0 R >>"},
          {3, 0, page}, {4, 0, page}, {5, 0, page}, {9, 0, "3"}},
         {{1, 3}, {2, 2}, {1, 2}}},
        // Page 4 is listed under both nodes and found under the first.
        {"shared-kid.pdf",
         {{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, 0, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 4 >>"},
          {3, 0, page}, {4, 0, page}, {5, 0, page},
          {6, 0, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"},
          {7, 0, "<< /Kids [4 0 R 5 0 R] /Parent 2 0 R >>"}},
         {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}}},
        // The pages' shared resources are listed in Kids too (the walk counts them as page 2):
        // a part without that entry still has them as the resources of its pages.
        {"resources-in-kids.pdf",
         {{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, 0, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2 >>"},
          {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 4 0 R /Contents 6 0 R >>"},
          {4, 0, "<< /Font << /F1 7 0 R >> /ProcSet [/PDF /Text] >>"},
          {5, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 4 0 R /Contents 8 0 R >>"},
          {6, 0, stream_body("BT /F1 24 Tf 20 150 Td (First page) Tj ET")},
          {7, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
          {8, 0, stream_body("BT /F1 24 Tf 20 150 Td (Second page) Tj ET")}},
         {{1, 1}, {3, 3}, {2, 2}, {1, 3}}},
        // The untyped catalog sits in Kids, so the walk counts it as page 1 (ranges without
        // it leave no catalog and no readable file either way).
        {"catalog-page.pdf",
         {{1, 0, "<< /Pages 2 0 R >>"},
          {2, 0, "<< /Type /Pages /Kids [1 0 R 3 0 R] /Count 2 >>"},
          {3, 0, page}},
         {{1, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        // pdf_with_objects takes explicit numbers, so gaps such as object 9 after 5 are allowed;
        // the trailer roots at object 1.
        write_bytes(dir / c.name, pdf_with_objects(c.objects, "/Root 1 0 R"));
        auto out = dir / ("out-" + std::string(c.name));
        std::filesystem::create_directory(out);
        auto written = split_pdf(dir / c.name, c.ranges, out);
        ASSERT_TRUE(written) << c.name << ": " << written.error();
        ASSERT_EQ(written->size(), c.ranges.size()) << c.name;
        auto source = Document::load(dir / c.name);
        ASSERT_TRUE(source) << source.error();
        for (std::size_t k = 0; k < c.ranges.size(); ++k) {
            auto expected = whole_copy_of_range(*source, c.ranges[k]);
            ASSERT_TRUE(expected) << expected.error();
            EXPECT_EQ(read_bytes((*written)[k]), *expected) << c.name << " range " << k + 1;
        }
    }
    // What the deletion did there, seen in the files themselves.
    EXPECT_EQ(object_text(dir / "out-indirect-count.pdf" / "indirect-count_2.pdf", 9), "");
    // Range 2-2 keeps only object 4: the root's Count becomes a direct 1, so object 9, now
    // unreached, is gone, as the empty text above shows.
    EXPECT_EQ(object_text(dir / "out-indirect-count.pdf" / "indirect-count_2.pdf", 2),
              "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    // Object 4 counts as page 2, so ranges 1-1 and 3-3 hold the two real pages, "First page" in
    // part 1 and "Second page" in part 2.
    const auto resources_parts = dir / "out-resources-in-kids.pdf";
    EXPECT_EQ(page_texts(resources_parts / "resources-in-kids_1.pdf"), (Strings{"First page"}));
    EXPECT_EQ(page_texts(resources_parts / "resources-in-kids_2.pdf"), (Strings{"Second page"}));
    // The kept page still names object 4 as its resources, though the part dropped 4 from Kids.
    EXPECT_EQ(object_text(resources_parts / "resources-in-kids_1.pdf", 3),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 4 0 R /Contents 6 0 R >>");
    for (const char* name : {"resources-in-kids_1.pdf", "resources-in-kids_2.pdf"}) {
        std::string why;
        EXPECT_TRUE(qpdf_check(resources_parts / name, &why)) << why;
    }
    // A node without Count gets the true one.
    EXPECT_EQ(object_text(dir / "out-shared-kid.pdf" / "shared-kid_3.pdf", 7),
              "<< /Kids [5 0 R] /Parent 2 0 R /Count 1 >>");
}

// Load and save errors carry different prefixes; an empty list of ranges is a success that writes
// nothing.
TEST(Split, LoadAndSaveFailures) {
    TempDir dir;
    make_numbered_pdf(dir / "doc.pdf", 3);
    write_bytes(dir / "junk.pdf", "not a pdf at all");

    auto missing = split_pdf(dir / "missing.pdf", Ranges{{1, 1}}, dir.path());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Error loading PDF: ")) << missing.error();
    auto junk = split_pdf(dir / "junk.pdf", Ranges{{1, 1}}, dir.path());
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().starts_with("Error loading PDF: ")) << junk.error();

    // The missing output folder fails the write with OS error 2, and nothing appears in the
    // source's folder.
    auto unwritable = split_pdf(dir / "doc.pdf", Ranges{{1, 1}, {2, 2}}, dir / "no-such-folder");
    ASSERT_FALSE(unwritable);
    EXPECT_TRUE(unwritable.error().starts_with("Error saving split PDF: ")) << unwritable.error();
    EXPECT_NE(unwritable.error().find("(os error 2)"), std::string::npos) << unwritable.error();
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"doc.pdf", "junk.pdf"}));

    auto none = split_pdf(dir / "doc.pdf", Ranges{}, dir.path());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"doc.pdf", "junk.pdf"}));
}

// A part whose place cannot be written stops the split before any part is renamed: the batch
// leaves neither a part nor a temporary file in the folder.
TEST(Split, AFileThatCannotBeRenamedEndsTheSplitThere) {
    TempDir dir;
    make_numbered_pdf(dir / "doc.pdf", 6);
    auto out = dir / "out";
    // A directory in the third part's place blocks it; the error carries OS error 21 from it.
    std::filesystem::create_directories(out / "doc_3.pdf");
    Ranges ranges;
    // Six one-page ranges: parts 1 and 2 come before the blocked one, parts 4 to 6 after it.
    for (std::uint64_t page = 1; page <= 6; ++page) ranges.push_back({page, page});
    auto result = split_pdf(dir / "doc.pdf", ranges, out);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Error saving split PDF: ")) << result.error();
    EXPECT_NE(result.error().find("(os error 21)"), std::string::npos) << result.error();
    // Only the blocking directory remains: no part from before it and no temporary file stays.
    EXPECT_EQ(folder_entries(out), (Strings{"doc_3.pdf"}));
    EXPECT_TRUE(std::filesystem::is_directory(out / "doc_3.pdf"));
}

TEST(Split, OverwritesAFileOfTheSameName) {
    TempDir dir;
    make_numbered_pdf(dir / "doc.pdf", 3);
    // The existing doc_1.pdf must be replaced by the new part, not kept.
    write_bytes(dir / "doc_1.pdf", "old contents");
    auto written = split_pdf(dir / "doc.pdf", Ranges{{2, 3}}, dir.path());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(page_texts(dir / "doc_1.pdf"), numbered(2, 3));
}

}  // namespace
}  // namespace trovik::pdf
