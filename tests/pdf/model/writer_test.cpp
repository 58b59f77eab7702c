/*
 * Tests of how the model writes documents. They cover round trips of cairo-made files and exact
 * encoding of names, strings, reals and large integers. They also check dictionary order, stream
 * lengths, renumbering, byte-identical repeat saves, and failures on deep nesting or unwritable
 * paths. Most tests start from minimal_document, add objects from number 10 up, then save or
 * serialize. The result is checked in up to four ways: the raw bytes, qpdf --check, poppler's page
 * count, size and text, and loading the output again. One test streams a multi-megabyte file and
 * checks that a failed save leaves no file behind.
 */
#include "pdf/model/document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::TempDir;

// A one-page document that readers accept, with room for extra objects from 10 on.
Document minimal_document() {
    // Object 1 is the catalog, 2 the tree root with the single kid 3, and 3 a 200 × 200 page. The
    // trailer holds only Root; Size is added by the writer, as the trailer checks show.
    Document document = Document::create("1.4");
    document.store({1, 0}, Object(Dictionary{{"Type", Object::name("Catalog")},
                                             {"Pages", Object::reference(2)}}));
    document.store({2, 0}, Object(Dictionary{{"Type", Object::name("Pages")},
                                             {"Kids", Object(Array{Object::reference(3)})},
                                             {"Count", Object(1)}}));
    document.store(
        {3, 0}, Object(Dictionary{
                    {"Type", Object::name("Page")},
                    {"Parent", Object::reference(2)},
                    {"MediaBox", Object(Array{Object(0), Object(0), Object(200), Object(200)})}}));
    document.trailer_mut().set("Root", Object::reference(1));
    return document;
}

TEST(ModelWriter, CairoRoundTripIsCleanAndReadsTheSame) {
    TempDir dir;
    // The first page's text has non-ASCII letters and parentheses, which must survive escaping in
    // the content stream to read the same.
    test::make_cairo_pdf(dir / "in.pdf", {{595, 842, {{72, 72, "Grüße aus (Köln)"}}},
                                          {300, 400, {{20, 50, "Second page", 20, true}}}});
    auto document = Document::load(dir / "in.pdf");
    ASSERT_TRUE(document) << document.error();
    ASSERT_TRUE(document->save(dir / "out.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;
    ASSERT_EQ(test::poppler_page_count(dir / "out.pdf"), 2);
    for (int page = 1; page <= 2; ++page) {
        // Size and text of each page must match what poppler reads from the input file.
        EXPECT_EQ(test::poppler_page_size(dir / "out.pdf", page),
                  test::poppler_page_size(dir / "in.pdf", page));
        EXPECT_EQ(test::poppler_text(dir / "out.pdf", page, page),
                  test::poppler_text(dir / "in.pdf", page, page));
    }
    EXPECT_NE(test::poppler_text(dir / "out.pdf", 1, 1).find("Grüße aus (Köln)"),
              std::string::npos);
}

TEST(ModelWriter, NamesStringsAndRealsReadBackAsTheyWere) {
    // Names with '#', a space, non-ASCII bytes, PDF delimiters and control bytes. Each of these
    // must be escaped to read back as one name.
    const std::vector<std::string> names{"A#B", "with space", "\xE9t\xE9", "(p)/s[b]<a>{c}%", "#23",
                                         "x\x7F\x01y"};
    std::string all_bytes;
    // Every byte value 0–255 inside one string.
    for (int byte = 0; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
    // The strings include unbalanced parentheses, backslashes, raw CR and LF, form feed and the
    // empty string. A reader would alter or misparse these unless each is escaped.
    const std::vector<std::string> strings{"(balanced)", "unbalanced ) ( ((", "back\\slash\\",
                                           "line\r\nend\r", all_bytes, "", "tab\tand\fform"};
    // The reals include a tiny value, a huge one and the largest float. PDF has no exponent
    // syntax, so each must be written in plain decimal and still read back exactly.
    const std::vector<double> reals{0.1, 1e-7, -3.25, 1e20, 123456789.125, 5.0, -0.000001,
                                    3.4028234663852886e38};

    Document document = minimal_document();
    Array values;
    for (const auto& name : names) values.push_back(Object::name(name));
    for (const auto& string : strings) values.push_back(Object::string(string));
    for (double real : reals) values.push_back(Object(real));
    // -9007199254740993 is −(2^53+1), which no double can hold. It reads back unchanged only if it
    // never passes through a double.
    values.push_back(Object(std::int64_t{-9007199254740993}));
    Dictionary keyed;
    for (const auto& name : names) keyed.set(name, Object::string(name));
    values.push_back(Object(std::move(keyed)));
    document.store({10, 0}, Object(std::move(values)));
    // The reference from the trailer makes object 10 reachable.
    document.trailer_mut().set("Extra", Object::reference(10));

    TempDir dir;
    ASSERT_TRUE(document.save(dir / "out.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;

    std::string bytes = test::read_bytes(dir / "out.pdf");
    // Only object 10's body is searched, from "10 0 obj" up to its endobj.
    std::string body = bytes.substr(bytes.find("10 0 obj"));
    body = body.substr(0, body.find("endobj"));
    // "e2" and "e3" catch exponents written without a sign, such as 1e20.
    for (const char* exponent : {"e-", "e+", "E-", "E+", "e2", "e3"}) {
        EXPECT_EQ(body.find(exponent), std::string::npos) << exponent;
    }

    // qpdf's parser is the independent reader of what we wrote.
    auto again = Document::load(dir / "out.pdf");
    ASSERT_TRUE(again) << again.error();
    const Array* read = again->get({10, 0})->as_array();
    ASSERT_NE(read, nullptr);
    std::size_t at = 0;
    for (const auto& name : names) EXPECT_EQ((*read)[at++], Object::name(name)) << name;
    for (const auto& string : strings) EXPECT_EQ((*read)[at++], Object::string(string)) << string;
    for (double real : reals) {
        auto value = (*read)[at++].as_real();
        ASSERT_TRUE(value) << real;
        // Bit-for-bit comparison, so sign and every mantissa bit must survive, not just
        // approximate equality.
        EXPECT_EQ(std::memcmp(&*value, &real, sizeof real), 0) << real << " read " << *value;
    }
    EXPECT_EQ((*read)[at++], Object(std::int64_t{-9007199254740993}));
    const Dictionary* keyed_read = (*read)[at].as_dictionary();
    ASSERT_NE(keyed_read, nullptr);
    for (const auto& name : names) {
        ASSERT_NE(keyed_read->get(name), nullptr) << name;
        EXPECT_EQ(*keyed_read->get(name), Object::string(name));
    }
}

TEST(ModelWriter, DictionaryEntriesAreWrittenInStoredOrder) {
    Document document = minimal_document();
    Dictionary dict{{"Zulu", Object(1)}, {"Alpha", Object(2)}, {"Mike", Object(3)}};
    // Setting an existing key replaces the value and moves the key last, hence the written order
    // Alpha, Mike, Zulu.
    dict.set("Zulu", Object(4));  // replaced and moved to the end
    document.store({10, 0}, Object(dict));
    auto bytes = document.serialize();
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("10 0 obj\n<< /Alpha 2 /Mike 3 /Zulu 4 >>\nendobj"), std::string::npos)
        << *bytes;
    // Objects 1, 2, 3 and 10 keep their numbers, so Size is 11, and Size is written before Root.
    EXPECT_NE(bytes->find("trailer\n<< /Size 11 /Root 1 0 R >>"), std::string::npos) << *bytes;
}

TEST(ModelWriter, StreamsKeepTheirBytesWithTheRealLength) {
    Document document = minimal_document();
    // The data holds a NUL, a 0xFF byte and its own "endstream"/"endobj" text. A reader must rely
    // on Length to find the end. The (pointer, 8) constructor keeps the NUL, which a plain C
    // string would cut off.
    std::string data = std::string("binary\0\xFF", 8) + "\nendstream\nendobj\n inside";
    // A stale direct Length and one that points at another object: both are replaced.
    document.store(
        {10, 0},
        Object(Stream{Dictionary{{"Length", Object(3)}, {"Kind", Object::name("A")}}, data}));
    // Object 12's value, 999, is not the stream's length. Both this indirect Length and the stale
    // 3 above must give way to the real size.
    document.store({11, 0}, Object(Stream{Dictionary{{"Length", Object::reference(12)}}, data}));
    document.store({12, 0}, Object(999));
    document.store({13, 0}, Object(Stream{Dictionary{}, ""}));
    TempDir dir;
    ASSERT_TRUE(document.save(dir / "out.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;
    for (int number : {10, 11}) {
        // --raw-stream-data prints the stored bytes without decoding, so they must equal data
        // exactly.
        auto raw = test::run_command({"qpdf", "--show-object=" + std::to_string(number),
                                      "--raw-stream-data", (dir / "out.pdf").string()});
        EXPECT_EQ(raw.output, data) << number;
    }
    auto again = Document::load(dir / "out.pdf");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->get({13, 0})->as_stream()->data, "");
    EXPECT_EQ(*again->get({10, 0})->as_stream()->dict.get("Length"),
              Object(static_cast<std::int64_t>(data.size())));
}

TEST(ModelWriter, NearlyDenseNumbersStayAndOthersAreRenumberedInTheOrderReached) {
    TempDir dir;
    // Numbers 1, 2, 3 and 9: kept, with 4..8 free.
    Document gaps = minimal_document();
    // With 1, 2, 3 and 9 in use, 9 keeps its number and 4 to 8 become free. Entry 0 of the xref
    // then points at 4, the first free number.
    gaps.store({9, 0}, Object::string("nine"));
    ASSERT_TRUE(gaps.save(dir / "gaps.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "gaps.pdf", &why)) << why;
    std::string bytes = test::read_bytes(dir / "gaps.pdf");
    EXPECT_NE(bytes.find("xref\n0 10\n0000000004 65535 f\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n9 0 obj\n(nine)"), std::string::npos) << bytes;

    // A generation, twins under one number, number 0 and a number far out: 1..n in the order
    // they are reached from the trailer, then the unreached ones in id order. A kid that leads
    // nowhere is left out; any other reference to nothing is null.
    Document sparse = Document::create("1.4");
    // Traced in reach order: catalog 4000000000 becomes 1 and Pages (7,3) becomes 2. Kid (0,0) is
    // the page and becomes 3, while kid 8 does not exist and is dropped. Twin (5,1) becomes 4, and
    // Nowhere (6,0) is written as null. The unreached (5,0) comes last as 5, so Size is 6.
    sparse.store({4000000000, 0}, Object(Dictionary{{"Type", Object::name("Catalog")},
                                                   {"Pages", Object::reference(7, 3)}}));
    sparse.store({7, 3}, Object(Dictionary{{"Type", Object::name("Pages")},
                                          {"Kids", Object(Array{Object::reference(0), Object::reference(8, 0)})},
                                          {"Count", Object(1)}}));
    sparse.store({0, 0}, Object(Dictionary{{"Type", Object::name("Page")},
                                          {"Parent", Object::reference(7, 3)},
                                          {"MediaBox", Object(Array{Object(0), Object(0), Object(90), Object(90)})},
                                          {"Twin", Object::reference(5, 1)},
                                          {"Nowhere", Object::reference(6, 0)}}));
    sparse.store({5, 0}, Object::string("unreached twin"));
    sparse.store({5, 1}, Object::string("reached twin"));
    sparse.trailer_mut().set("Root", Object::reference(4000000000));
    ASSERT_TRUE(sparse.save(dir / "sparse.pdf"));
    EXPECT_TRUE(test::qpdf_check(dir / "sparse.pdf", &why)) << why;
    EXPECT_EQ(test::poppler_page_count(dir / "sparse.pdf"), 1);
    bytes = test::read_bytes(dir / "sparse.pdf");
    // No gaps remain, so entry 0 of the xref is the plain head of an empty free list.
    EXPECT_NE(bytes.find("xref\n0 6\n0000000000 65535 f\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("trailer\n<< /Size 6 /Root 1 0 R >>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("/Parent 2 0 R /MediaBox [0 0 90 90] /Twin 4 0 R /Nowhere null >>"),
              std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n4 0 obj\n(reached twin)"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n5 0 obj\n(unreached twin)"), std::string::npos) << bytes;
}

TEST(ModelWriter, OutputIsDeterministicAndReachesAFixedPoint) {
    TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 3);
    auto first = Document::load(dir / "in.pdf");
    ASSERT_TRUE(first);
    // A deep copy must serialize to the same bytes as its source.
    EXPECT_EQ(first->serialize(), first->deep_copy().serialize());
    ASSERT_TRUE(first->save(dir / "a.pdf"));
    auto second = Document::load(dir / "a.pdf");
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->save(dir / "b.pdf"));
    // A saved file that is loaded and saved again must come out byte-identical: the output is a
    // fixed point.
    EXPECT_EQ(test::read_bytes(dir / "a.pdf"), test::read_bytes(dir / "b.pdf"));
}

TEST(ModelWriter, SavingOverTheLoadedFileAndIntoAMissingFolder) {
    TempDir dir;
    test::make_numbered_pdf(dir / "same.pdf", 2);
    auto document = Document::load(dir / "same.pdf");
    ASSERT_TRUE(document);
    std::uint32_t first = 1;
    // One page is deleted, so the file written over the input can be told apart from the original.
    document->delete_pages(std::span(&first, 1));
    ASSERT_TRUE(document->save(dir / "same.pdf"));
    EXPECT_EQ(test::poppler_page_count(dir / "same.pdf"), 1);

    auto failed = document->save(dir / "no-such-folder" / "out.pdf");
    ASSERT_FALSE(failed);
    // The missing folder is not created, and the error text carries the operating system's reason.
    EXPECT_NE(failed.error().find("os error"), std::string::npos) << failed.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

// Nesting beyond what the writer takes (twice the 1,000 levels a loaded object may hold).
Object nested_arrays(int levels) {
    Object object(1);
    for (int level = 0; level < levels; ++level) object = Object(Array{std::move(object)});
    return object;
}

TEST(ModelWriter, ObjectsNestedTooDeeplyFailTheSave) {
    Document deep = minimal_document();
    // The error names object 10. A fresh minimal document still serializes, so the failure comes
    // from this object alone.
    deep.store({10, 0}, nested_arrays(2'001));
    auto result = deep.serialize();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("10"), std::string::npos) << result.error();
    EXPECT_TRUE(minimal_document().serialize());
}

// A document of several megabytes goes to the file in pieces: the file holds exactly the bytes
// serialize() gives (every offset of the table right), and a failure after the first pieces
// leaves neither the target nor a temporary file.
TEST(ModelWriter, LargeDocumentsSaveTheSerializedBytesOrNothing) {
    Document document = minimal_document();
    // Five streams of 700,000 bytes each, about 3.5 MB in all. Each stream has its own letter and
    // a newline at a different offset, so no two are alike.
    for (std::uint32_t k = 0; k < 5; ++k) {
        std::string data(700'000, static_cast<char>('a' + k));
        data[k * 1000] = '\n';
        document.store({10 + k, 0}, Document::make_stream(Dictionary{}, std::move(data)));
    }
    // This object comes after the streams, so its offset is right only if every byte before it was
    // counted.
    document.store({30, 0}, Object::string("after the streams"));
    TempDir dir;
    ASSERT_TRUE(document.save(dir / "big.pdf"));
    auto bytes = document.serialize();
    ASSERT_TRUE(bytes);
    // The file must equal serialize() byte for byte, so every xref offset matches the data.
    EXPECT_EQ(test::read_bytes(dir / "big.pdf"), *bytes);
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "big.pdf", &why)) << why;

    // Found only when the streams before it are on their way to the file.
    document.store({40, 0}, nested_arrays(2'001));
    auto failed = document.save(dir / "deep.pdf");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("40"), std::string::npos) << failed.error();
    // The earlier big.pdf is untouched by the failed save of deep.pdf.
    EXPECT_EQ(test::read_bytes(dir / "big.pdf"), *bytes);
    std::size_t entries = 0;
    // A failed save must leave no deep.pdf and no temporary file in the folder.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only big.pdf";
}

}  // namespace
}  // namespace trovik::pdf
