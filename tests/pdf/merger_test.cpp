/*
 * Tests merge_pdfs: the pages of the first file stay as they are, and each later file's objects
 * are renumbered above the highest number used so far, with their pages hung from the first file's
 * page-tree root. The tests load the output as a Document and read it through the small helpers
 * (dict_of, ref, kids_of). They also check the raw object text and what poppler and qpdf make of
 * the file. Other tests pin the exact error messages for broken targets, unloadable files and
 * failed saves. In every failure, no output file may appear and no input may change.
 */
#include "pdf/merger.hpp"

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

// Accepts a stream's dictionary too. It throws when the object is missing or has no dictionary,
// which gtest reports as a failure of the calling test.
const Dictionary& dict_of(const Document& document, std::uint32_t number) {
    const Object* object = document.get({number, 0});
    if (object == nullptr || object->dictionary_or_stream_dict() == nullptr) {
        throw std::runtime_error("no dictionary " + std::to_string(number));
    }
    return *object->dictionary_or_stream_dict();
}

// Yields nullopt both when the key is absent and when its value is not a reference.
std::optional<ObjectId> ref(const Dictionary& dict, std::string_view key) {
    const Object* value = dict.get(key);
    return value ? value->as_reference() : std::nullopt;
}

std::vector<ObjectId> kids_of(const Dictionary& node) {
    std::vector<ObjectId> ids;
    if (const Object* kids = node.get("Kids"); kids && kids->as_array()) {
        // A kid that is not a reference becomes a default ObjectId, so positions stay aligned with
        // the array. A node without a Kids array gives an empty list.
        for (const auto& kid : *kids->as_array()) ids.push_back(kid.as_reference().value_or(ObjectId{}));
    }
    return ids;
}

void make_pdf(const std::filesystem::path& path, const Strings& texts, double width, double height) {
    std::vector<FixturePage> pages;
    // One page per text, all of the same size, each with its text at (40, 60).
    for (const auto& text : texts) pages.push_back({width, height, {TextRun{40, 60, text}}});
    make_cairo_pdf(path, pages);
}

TEST(Merge, JoinsFilesInListOrderWhateverTheirStorage) {
    TempDir dir;
    make_pdf(dir / "a.pdf", {"Alef one", "Alef two"}, 300, 400);
    make_pdf(dir / "b-plain.pdf", {"Bet one"}, 200, 300);
    make_pdf(dir / "c-plain.pdf", {"Gimel one", "Gimel two", "Gimel three"}, 595, 842);
    // Stores b's objects in object streams.
    run_qpdf({"--object-streams=generate", (dir / "b-plain.pdf").string(), (dir / "b.pdf").string()});
    // Encrypts c with AES-256, an empty user password and an owner password, so it opens without a
    // password but is still encrypted.
    run_qpdf({"--encrypt", "", "owner", "256", "--", (dir / "c-plain.pdf").string(),
              (dir / "c.pdf").string()});
    run_qpdf({"--object-streams=generate", (dir / "a.pdf").string(), (dir / "a-objstm.pdf").string()});

    // Each case gives the expected text and size of every merged page in output order. The second
    // case uses an object-stream target and appends the same file a second time.
    const struct {
        Paths inputs;
        Strings texts;
        Strings sizes;
    } cases[] = {
        {{dir / "a.pdf", dir / "b.pdf", dir / "c.pdf"},
         {"Alef one", "Alef two", "Bet one", "Gimel one", "Gimel two", "Gimel three"},
         {"300 x 400", "300 x 400", "200 x 300", "595 x 842", "595 x 842", "595 x 842"}},
        {{dir / "a-objstm.pdf", dir / "c.pdf", dir / "a.pdf"},
         {"Alef one", "Alef two", "Gimel one", "Gimel two", "Gimel three", "Alef one", "Alef two"},
         {"300 x 400", "300 x 400", "595 x 842", "595 x 842", "595 x 842", "300 x 400", "300 x 400"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> before;
        // Snapshots the inputs so the merge can be shown to leave each one untouched.
        for (const auto& input : c.inputs) before.push_back(read_bytes(input));
        auto out = dir / "merged.pdf";
        // Stops this test if merge_and_check hit a fatal assertion.
        ASSERT_NO_FATAL_FAILURE(merge_and_check(c.inputs, out, c.texts));
        EXPECT_EQ(page_sizes(out), c.sizes);
        for (std::size_t i = 0; i < c.inputs.size(); ++i) EXPECT_EQ(read_bytes(c.inputs[i]), before[i]);
    }
}

// t has 10 objects, so s takes 11..15 and u takes 16..22, making 22 the highest number.
TEST(Merge, NumbersEachFileAboveTheHighestNumberSoFar) {
    TempDir dir;
    // Target: objects 1..10 (10 unreferenced), three pages 4, 6, 8 under root 2 with Count 3.
    write_bytes(dir / "t.pdf", text_pdf({"T1", "T2", "T3"}, 300, 400, {"<< /Note (spare) >>"}));
    write_bytes(dir / "s.pdf", text_pdf({"S1"}, 200, 200));        // objects 1..5
    write_bytes(dir / "u.pdf", text_pdf({"U1", "U2"}, 250, 250));  // objects 1..7
    auto out = dir / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(Paths{dir / "t.pdf", dir / "s.pdf", dir / "u.pdf"}, out));

    Document merged = load(out);
    EXPECT_EQ(merged.max_object_number(), 22u);
    // No numbers are skipped: the objects run from 1 to 22 without a gap.
    for (std::uint32_t n = 1; n <= 22; ++n) EXPECT_NE(merged.get({n, 0}), nullptr) << n;
    // The second file's objects 1..5 are now 11..15, its page 4 is 14 with content 15.
    EXPECT_TRUE(dict_of(merged, 11).get("Type")->is_name("Catalog"));
    EXPECT_EQ(ref(dict_of(merged, 14), "Contents"), (ObjectId{15, 0}));
    // s's font, object 3, becomes 13, and the reference inside the page's nested Resources follows
    // it.
    EXPECT_EQ(ref(*dict_of(merged, 14).get("Resources")->as_dictionary()->get("Font")->as_dictionary(), "F1"),
              (ObjectId{13, 0}));
    // The third file's objects 1..7 are 16..22.
    EXPECT_EQ(ref(dict_of(merged, 19), "Contents"), (ObjectId{20, 0}));
    EXPECT_EQ(ref(dict_of(merged, 21), "Contents"), (ObjectId{22, 0}));

    const Dictionary& root = dict_of(merged, 2);
    // Count is 3 + 1 + 2 = 6.
    EXPECT_EQ(root.get("Count")->as_integer(), 6);
    // Count is written as the last entry of the root in the file text.
    EXPECT_TRUE(object_text(out, 2).ends_with("/Count 6 >>")) << object_text(out, 2);
    // The appended pages follow the target's pages as kids, in file order.
    EXPECT_EQ(kids_of(root), (std::vector<ObjectId>{{4, 0}, {6, 0}, {8, 0}, {14, 0}, {19, 0}, {21, 0}}));
    EXPECT_EQ(page_texts(out), (Strings{"T1", "T2", "T3", "S1", "U1", "U2"}));
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
}

TEST(Merge, RewritesReferencesEverywhereButInStreamBytes) {
    TempDir dir;
    // Objects 1..5, so the second file's objects start at 6.
    write_bytes(dir / "t.pdf", text_pdf({"Target"}));  // highest number 5
    // The "7 2 R" inside the shown text is stream data. It must come through unchanged even though
    // it looks like a reference.
    const std::string content = "BT /F1 18 Tf 20 50 Td (7 2 R) Tj ET";
    write_bytes(dir / "ids.pdf",
                pdf_with_objects(
                    {{3, 0, "<< /Type /Catalog /Pages 7 2 R >>"},
                     {7, 2, "<< /Type /Pages /Kids [9 0 R] /Count 1 /MediaBox [0 0 200 220] >>"},
                     {9, 0,
                      "<< /Type /Page /Parent 7 2 R /Contents 11 0 R /Resources << /Font << /F1 12 0 R >> >> "
                      "/Nest [1 [7 2 R (x)] << /Deep [7 2 R] >>] /Gone 50 0 R >>"},
                     {11, 0, stream_body(content, "/Back 7 2 R")},
                     {12, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
                    "/Root 3 0 R"));
    auto out = dir / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(Paths{dir / "t.pdf", dir / "ids.pdf"}, out));

    // The objects are numbered in the order of their old numbers, without gaps, and every
    // generation becomes 0.
    Document merged = load(out);
    // (3,0) (7,2) (9,0) (11,0) (12,0) -> 6..10, all generation 0.
    EXPECT_TRUE(dict_of(merged, 6).get("Type")->is_name("Catalog"));
    EXPECT_EQ(ref(dict_of(merged, 6), "Pages"), (ObjectId{7, 0}));
    EXPECT_TRUE(dict_of(merged, 7).get("Type")->is_name("Pages"));
    const Dictionary& page = dict_of(merged, 8);
    const Array& nest = *page.get("Nest")->as_array();
    // References nested in arrays and dictionaries inside arrays are rewritten too.
    EXPECT_EQ((*nest[1].as_array())[0].as_reference(), (ObjectId{7, 0}));
    EXPECT_EQ((*nest[2].as_dictionary()->get("Deep")->as_array())[0].as_reference(), (ObjectId{7, 0}));
    // A reference to nothing is written as what a reader makes of it.
    EXPECT_TRUE(page.get("Gone")->is_null());
    EXPECT_EQ(ref(page, "Contents"), (ObjectId{9, 0}));
    const Stream& stream = *merged.get({9, 0})->as_stream();
    // The stream's dictionary is rewritten, while its data in the next line is not.
    EXPECT_EQ(ref(stream.dict, "Back"), (ObjectId{7, 0}));
    EXPECT_EQ(stream.data, content);
    // Nothing beyond 10 is allocated, so unused numbers in the second file cost nothing.
    EXPECT_EQ(merged.max_object_number(), 10u);

    EXPECT_EQ(page_texts(out).front(), "Target");
    // The second page's 200 x 220 comes from its old root's MediaBox.
    EXPECT_EQ(page_sizes(out), (Strings{"300 x 400", "200 x 220"}));
}

TEST(Merge, AppendedPagesKeepWhatTheyInheritedAndHangFromTheTargetRoot) {
    TempDir dir;
    make_pdf(dir / "t.pdf", {"Front"}, 595, 842);
    write_bytes(dir / "nested.pdf", nested_tree_pdf());
    auto out = dir / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(Paths{dir / "t.pdf", dir / "nested.pdf"}, out));

    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_texts(out), (Strings{"Front", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(page_sizes(out), (Strings{"595 x 842", "300 x 400", "500 x 500", "150 x 200"}));
    // The first appended page and the one after it show a rotation of 90, and the last shows 0, so
    // an inherited Rotate survives the move.
    EXPECT_EQ(page_rotation(out, 2), 90);
    EXPECT_EQ(page_rotation(out, 3), 90);
    EXPECT_EQ(page_rotation(out, 4), 0);

    Document merged = load(out);
    auto catalog = merged.trailer().get("Root")->as_reference();
    auto root = ref(*merged.get(*catalog)->as_dictionary(), "Pages");
    auto pages = merged.page_map();
    ASSERT_EQ(pages.size(), 4u);
    // Starts at 1 to skip the target's own page.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        const Dictionary& page = *merged.get(pages[i])->as_dictionary();
        EXPECT_EQ(ref(page, "Parent"), root);
        // Parent is written as the page's last entry and names the target root.
        EXPECT_TRUE(object_text(out, pages[i].number).ends_with(fmt::format("/Parent {} 0 R >>", root->number)))
            << object_text(out, pages[i].number);
        // Resources and MediaBox are now present on each appended page itself, since the old root
        // is no longer above it.
        EXPECT_NE(page.get("Resources"), nullptr);
        EXPECT_NE(page.get("MediaBox"), nullptr);
    }
    // The page's own MediaBox wins over the inherited one.
    const Array& own = *merged.get(pages[2])->as_dictionary()->get("MediaBox")->as_array();
    EXPECT_EQ(own[2].as_integer(), 500);
}

TEST(Merge, AppendedPagesTakeNothingFromTheTargetRoot) {
    TempDir dir;
    // The target root rotates and crops its pages and lends them a font.
    write_bytes(dir / "t.pdf",
                hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /CropBox [0 0 150 150] "
                          "/Resources << /Font << /F1 4 0 R >> >> >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R >>",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                          stream_body("BT /F1 18 Tf 10 50 Td (Turned) Tj ET")}));
    write_bytes(dir / "b.pdf", text_pdf({"Upright"}, 200, 100));
    auto out = dir / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(Paths{dir / "t.pdf", dir / "b.pdf"}, out));

    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_texts(out), (Strings{"Turned", "Upright"}));
    // The target page still shows its inherited 150 x 150 crop, while the appended page does not
    // pick it up.
    EXPECT_EQ(page_sizes(out), (Strings{"150 x 150", "200 x 100"}));
    EXPECT_EQ(page_rotation(out, 1), 90);
    // The target root's Rotate 90 does not reach the appended page.
    EXPECT_EQ(page_rotation(out, 2), 0);
}

// A page with no media box anywhere in its tree is Letter to readers of its own file; hung
// from a target root that holds an A4 box (as LibreOffice writes one) it must not become A4.
TEST(Merge, AnAppendedPageWithoutAMediaBoxKeepsTheLetterSizeOfItsFile) {
    TempDir dir;
    // The page itself has no MediaBox. root_box decides whether its root supplies one.
    const auto one_page = [](const std::string& root_box, const std::string& text) {
        return hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages " + root_box + "/Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                         stream_body("BT /F1 24 Tf 20 700 Td (" + text + ") Tj ET"),
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    };
    write_bytes(dir / "a4.pdf", one_page("/MediaBox [0 0 595 842] ", "Inherits A4"));
    write_bytes(dir / "none.pdf", one_page("", "Has no box"));
    // On its own the boxless file reads as Letter, 612 x 792.
    EXPECT_EQ(page_sizes(dir / "none.pdf"), (Strings{"612 x 792"}));
    auto out = dir / "merged.pdf";
    ASSERT_NO_FATAL_FAILURE(merge_and_check({dir / "a4.pdf", dir / "none.pdf", dir / "a4.pdf"}, out,
                                            {"Inherits A4", "Has no box", "Inherits A4"}));
    EXPECT_EQ(page_sizes(out), (Strings{"595 x 842", "612 x 792", "595 x 842"}));
    const Document merged = load(out);
    const auto pages = merged.page_map();
    ASSERT_EQ(pages.size(), 3u);
    // The target's own page is left alone and keeps inheriting from the root.
    EXPECT_EQ(merged.get(pages[0])->as_dictionary()->get("MediaBox"), nullptr) << "the target's page inherits";
    // The appended page is given the Letter box explicitly, so the A4 box of its new root cannot
    // apply.
    EXPECT_EQ(*merged.get(pages[1])->as_dictionary()->get("MediaBox"),
              Object(Array{Object(0), Object(0), Object(612), Object(792)}));
}

TEST(Merge, DefectsOfTheTargetStructureFailWithoutOutput) {
    TempDir dir;
    write_bytes(dir / "b.pdf", text_pdf({"Second"}));
    const std::string page = "<< /Type /Page /MediaBox [0 0 100 100] >>";
    // Each case is a file with one object, number 1, and the given trailer. The error text must
    // match exactly.
    const struct {
        std::string body_1;
        std::string trailer;
        const char* message;
    } cases[] = {
        {page, "", "No Root in main PDF"},
        {page, "/Root << /Type /Catalog >>", "Root is not a reference"},
        {page, "/Root 90 0 R", "Catalog missing"},
        {"[/Type /Catalog]", "/Root 1 0 R", "Catalog not a dict"},
        {"<< /Type /Catalog >>", "/Root 1 0 R", "Pages missing in Catalog"},
        {"<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>", "/Root 1 0 R",
         "Pages entry is not a reference"},
    };
    for (const auto& c : cases) {
        write_bytes(dir / "a.pdf", hand_pdf({c.body_1}, c.trailer));
        const std::string before = read_bytes(dir / "a.pdf");
        auto result = merge_pdfs(Paths{dir / "a.pdf", dir / "b.pdf"}, dir / "out.pdf");
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error(), c.message);
        // A failed merge leaves no output behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.message;
        EXPECT_EQ(read_bytes(dir / "a.pdf"), before);
    }

    // A defective target is only reported once a further file has loaded.
    write_bytes(dir / "a.pdf", hand_pdf({page}, ""));
    auto result = merge_pdfs(Paths{dir / "a.pdf", dir / "missing.pdf"}, dir / "out.pdf");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Fehler beim Laden von " + (dir / "missing.pdf").string() + ": "))
        << result.error();
}

TEST(Merge, CountsAreTrueAndPagesThatCannotBePlacedFailTheMerge) {
    TempDir dir;
    // Renumbered as 4..10 after a.pdf's 3 objects, so its pages 4 and 6 become 7 and 9.
    write_bytes(dir / "b.pdf", text_pdf({"Second", "Third"}));  // 7 objects
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
    // Whatever the root's Count said (missing, a real, a lie, near the integer limit), it
    // becomes the number of pages the merged tree holds.
    for (const char* root : {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids [3 0 R] /Count 1.0 >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 9 >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 9223372036854775806 >>"}) {
        write_bytes(dir / "a.pdf", hand_pdf({catalog, root, page}));
        auto out = dir / "out.pdf";
        auto result = merge_pdfs(Paths{dir / "a.pdf", dir / "b.pdf"}, out);
        ASSERT_TRUE(result) << root << ": " << result.error();
        Document merged = load(out);
        const Dictionary& root_dict = dict_of(merged, 2);
        ASSERT_TRUE(root_dict.get("Count")->is_integer()) << root;
        // Whatever the old Count was, the result is 1 + 2 = 3.
        EXPECT_EQ(root_dict.get("Count")->as_integer(), 3) << root;
        EXPECT_EQ(kids_of(root_dict), (std::vector<ObjectId>{{3, 0}, {7, 0}, {9, 0}})) << root;
        EXPECT_EQ(poppler_page_count(out), 3) << root;
    }
    // An intermediate node that lies is put right too.
    write_bytes(dir / "a.pdf", hand_pdf({catalog, "<< /Type /Pages /Kids [4 0 R] /Count 7 >>", page,
                                         "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 5 >>"}));
    ASSERT_TRUE(merge_pdfs(Paths{dir / "a.pdf", dir / "b.pdf"}, dir / "out.pdf"));
    // Node 4 holds one page, so its false Count of 5 becomes 1.
    EXPECT_EQ(dict_of(load(dir / "out.pdf"), 4).get("Count")->as_integer(), 1);
    EXPECT_EQ(poppler_page_count(dir / "out.pdf"), 3);
    std::filesystem::remove(dir / "out.pdf");

    // A root with no kids but Count 3 is rejected whether it is the target or an appended file,
    // and the error comes from loading.
    write_bytes(dir / "empty.pdf", hand_pdf({catalog, "<< /Type /Pages /Kids [] /Count 3 >>"}));
    const struct {
        std::string root;  // of a.pdf; none: a.pdf is not used
        Paths inputs;
        std::string message;
    } failures[] = {
        {"<< /Type /Pages /Count 1 >>", {dir / "a.pdf", dir / "b.pdf"}, "Kids missing in Pages root"},
        {"<< /Type /Pages /Kids 3 0 R /Count 1 >>", {dir / "a.pdf", dir / "b.pdf"}, "Kids missing in Pages root"},
        {"[/Pages]", {dir / "a.pdf", dir / "b.pdf"}, "Pages root not a dict"},
        {"", {dir / "empty.pdf", dir / "b.pdf"},
         "Fehler beim Laden von " + (dir / "empty.pdf").string() + ": The file has no pages"},
        {"", {dir / "b.pdf", dir / "empty.pdf"},
         "Fehler beim Laden von " + (dir / "empty.pdf").string() + ": The file has no pages"},
    };
    for (const auto& c : failures) {
        // With no root text given, a.pdf is left as the last loop wrote it, since those cases do
        // not use it.
        if (!c.root.empty()) write_bytes(dir / "a.pdf", hand_pdf({catalog, c.root, page}));
        auto result = merge_pdfs(c.inputs, dir / "out.pdf");
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error(), c.message);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf")) << c.message;
    }
}

TEST(Merge, AFileThatCannotBeLoadedIsNamedAndNothingIsWritten) {
    TempDir dir;
    make_pdf(dir / "good.pdf", {"Good"}, 300, 300);
    write_bytes(dir / "junk.pdf", "%PDF-1.4\nthis is not really a PDF\n");
    // Unlike c.pdf above, this one needs its user password to open.
    run_qpdf({"--encrypt", "user", "owner", "256", "--", (dir / "good.pdf").string(),
              (dir / "locked.pdf").string()});
    const Paths cases[] = {
        {dir / "good.pdf", dir / "missing.pdf"},
        {dir / "good.pdf", dir / "good.pdf", dir / "junk.pdf"},
        {dir / "junk.pdf", dir / "good.pdf"},
        {dir / "good.pdf", dir / "locked.pdf"},
    };
    for (const auto& inputs : cases) {
        // The unloadable file is whichever end of the list is not good.pdf. In the junk-last case
        // it is the back, and in the junk-first case it is the front.
        const auto& bad = inputs.front() == dir / "good.pdf" ? inputs.back() : inputs.front();
        auto result = merge_pdfs(inputs, dir / "out.pdf");
        ASSERT_FALSE(result) << bad;
        const std::string prefix = "Fehler beim Laden von " + bad.string() + ": ";
        EXPECT_TRUE(result.error().starts_with(prefix)) << result.error();
        // Some reason must follow the file name.
        EXPECT_GT(result.error().size(), prefix.size());
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    }
    // No output or temporary file is left in the folder.
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"good.pdf", "junk.pdf", "locked.pdf"}));
}

TEST(Merge, OutputMayReplaceAnInput) {
    TempDir dir;
    make_pdf(dir / "a.pdf", {"First A", "Second A"}, 300, 400);
    make_pdf(dir / "b.pdf", {"Only B"}, 400, 300);
    // Writing over the target itself must still yield its old pages followed by b's page.
    ASSERT_TRUE(merge_pdfs(Paths{dir / "a.pdf", dir / "b.pdf"}, dir / "a.pdf"));
    EXPECT_TRUE(qpdf_check(dir / "a.pdf"));
    EXPECT_EQ(page_texts(dir / "a.pdf"), (Strings{"First A", "Second A", "Only B"}));
    // The replace leaves no temporary file next to the output.
    EXPECT_EQ(folder_entries(dir.path()), (Strings{"a.pdf", "b.pdf"}));
}

TEST(Merge, AFailedSaveNamesTheSystemError) {
    TempDir dir;
    make_pdf(dir / "a.pdf", {"A"}, 300, 400);
    make_pdf(dir / "b.pdf", {"B"}, 300, 400);
    // The output's folder does not exist, so the save fails.
    auto result = merge_pdfs(Paths{dir / "a.pdf", dir / "b.pdf"}, dir / "no-such-folder" / "out.pdf");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Fehler beim Speichern: ")) << result.error();
    // The OS error code is appended. Code 2 is the usual no-such-file error.
    EXPECT_NE(result.error().find("(os error 2)"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace trovik::pdf
