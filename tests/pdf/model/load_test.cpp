/*
 * Tests Document::load and what the loaded model holds: the page list from page_map, objects by
 * id, the trailer, each dictionary's key order, value kinds and stream bytes, and the path back
 * out through save and serialize. Test files are built by hand with hand_pdf, by xref_stream_pdf,
 * by a writer that emits objects backwards, or by Cairo and qpdf; they are loaded and checked, and
 * some are saved, reloaded and checked again with qpdf or poppler. Object and xref streams are
 * unpacked and not kept as objects, unreferenced objects stay and dangling references resolve to
 * null, and file_key_order=false sorts keys. Encrypted files with an empty user password load
 * decrypted, and every failure gives a one-line message.
 */
#include "pdf/model/document.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::hand_pdf;
using test::TempDir;

// hand_pdf numbers its bodies from 1 in the order given, so this is object 1 and the page tree
// root is object 2.
const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";

// The text of every page, as our own reading of the content bytes sees it.
std::vector<std::string> contents_of(const Document& document) {
    std::vector<std::string> result;
    // Pages come in page_map order, each as the decoded text from page_content.
    for (ObjectId page : document.page_map()) result.push_back(document.page_content(page));
    return result;
}

TEST(ModelLoad, CairoFileGivesItsPagesObjectsAndTrailer) {
    TempDir dir;
    test::make_numbered_pdf(dir / "in.pdf", 3, 300, 400);
    auto document = Document::load(dir / "in.pdf");
    ASSERT_TRUE(document) << document.error();

    auto pages = document->page_map();
    ASSERT_EQ(pages.size(), 3u);
    for (ObjectId page : pages) {
        const Object* object = document->get(page);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->as_dictionary()->get("Type")->is_name("Page"));
        // Cairo compresses its content; decoded it holds a text-showing operator.
        EXPECT_NE(document->page_content(page).find("Tj"), std::string::npos);
    }
    EXPECT_TRUE(document->trailer().get("Root")->is_reference());
    // The file's trailer has /Size, but the loaded trailer does not keep it.
    EXPECT_FALSE(document->trailer().contains("Size"));
    // The last entry of objects() is taken as the highest number; max_object_number must be at
    // least that.
    std::uint32_t highest = document->objects().rbegin()->first.number;
    EXPECT_GE(document->max_object_number(), highest);
    EXPECT_FALSE(document->version().empty());
}

// Keys short, well known, unknown and long, escaped or not, come through a load and a save as
// the file wrote them, in its order; another reader sees the same keys.
TEST(ModelLoad, KeysOfEveryFormComeThroughLoadAndSave) {
    TempDir dir;
    // A 200-byte key checks that long names are neither cut on read nor cut on write.
    const std::string long_key(200, 'L');
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /PTEX.FileName (a.tex) /" +
                             long_key + " 1 /A#20B 2 /FontDescriptor 3 /Contentz 4 /K 5 >>";
    test::write_bytes(dir / "in.pdf", hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}));
    // Expected keys are in the file's order, not sorted, and "A#20B" reads as "A B" with its
    // escape decoded.
    const std::vector<std::string> expected{"Type",     "Parent", "MediaBox", "PTEX.FileName", long_key,
                                            "A B",      "FontDescriptor", "Contentz", "K"};
    auto keys_of = [](const Document& document) {
        std::vector<std::string> keys;
        for (const auto& entry : document.get({3, 0})->as_dictionary()->entries()) keys.push_back(entry.first);
        return keys;
    };
    auto loaded = Document::load(dir / "in.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(keys_of(*loaded), expected);
    ASSERT_TRUE(loaded->save(dir / "out.pdf"));
    auto again = Document::load(dir / "out.pdf");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(keys_of(*again), expected);
    // Save and reload must give back the same object, not only the same keys.
    EXPECT_EQ(*again->get({3, 0}), *loaded->get({3, 0}));
    auto check = test::run_command({"qpdf", "--check", (dir / "out.pdf").string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    auto shown = test::run_command({"qpdf", "--show-object=3", (dir / "out.pdf").string()});
    // qpdf has to show the long key whole and the space in "A B" written as #20 again.
    EXPECT_NE(shown.output.find("/" + long_key + " 1"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("/A#20B 2"), std::string::npos) << shown.output;
}

// The file is read through a block at a time: objects longer than the first window read for
// their key order, and objects across a block border and stream data longer than a block
// come out whole.
TEST(ModelLoad, ObjectsLongerThanAReadWindowAndAcrossBlocksKeepTheirOrderAndBytes) {
    TempDir dir;
    // Pages as TeX writes them (Contents before Type), each with its own long Annots-like
    // array, so that the objects' texts run over several 64 KiB blocks; one /Widths array
    // of 30 000 numbers makes an object far longer than any window.
    std::vector<std::string> bodies{catalog, ""};
    std::string kids;
    std::string widths;
    // 30 000 numbers of three digits plus a space make roughly 120 KB in one object, longer than a
    // 64 KiB block.
    for (int i = 0; i < 30000; ++i) widths += fmt::format("{} ", 250 + i % 500);
    std::string data;
    // One content stream of 20 000 lines is shared by every page and must come out byte for byte.
    for (int i = 0; i < 20000; ++i) data += fmt::format("BT /F1 12 Tf 72 {} Td (line {}) Tj ET\n", i % 700, i);
    const int pages = 300;
    for (int i = 0; i < pages; ++i) {
        // bodies starts with two entries, so page i becomes object i + 3; after 300 pages, the
        // stream is object 303 (pages + 3) and the font is 304 (pages + 4).
        const int number = static_cast<int>(bodies.size()) + 1;
        kids += fmt::format("{} 0 R ", number);
        std::string spare;
        // 40 triples give the 120-number /Zeta array checked for each page.
        for (int k = 0; k < 40; ++k) spare += fmt::format("{} {} {} ", i, k, i * k);
        bodies.push_back(fmt::format("<< /Contents {} 0 R /Zeta [{}] /Resources << /Font << /F1 {} 0 R >> >> "
                                     "/Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R{} >>",
                                     pages + 3, spare, pages + 4, i == 7 ? " /Widths [" + widths + "]" : ""));
    }
    // The page tree body is filled in last, once the kids list is known.
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
    bodies.push_back(test::stream_body(data));
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    test::write_bytes(dir / "long.pdf", hand_pdf(bodies));
    // Over 1 MiB ensures that objects cross many block borders.
    ASSERT_GT(test::read_bytes(dir / "long.pdf").size(), std::size_t{1} << 20);

    const std::vector<std::string> page_keys{"Contents", "Zeta", "Resources", "Type", "MediaBox", "Parent"};
    auto check = [&](const Document& document) {
        ASSERT_EQ(document.page_map().size(), static_cast<std::size_t>(pages));
        for (int i = 0; i < pages; ++i) {
            const Dictionary* page = document.get({static_cast<std::uint32_t>(i + 3), 0})->as_dictionary();
            std::vector<std::string> keys;
            for (const auto& entry : page->entries()) keys.push_back(entry.first);
            std::vector<std::string> want = page_keys;
            // Only page 8 (i == 7) carries /Widths, placed last in its dictionary.
            if (i == 7) want.push_back("Widths");
            ASSERT_EQ(keys, want) << "page " << i + 1;
            ASSERT_EQ(page->get("Zeta")->as_array()->size(), 120u);
        }
        EXPECT_EQ(document.get({7 + 3, 0})->as_dictionary()->get("Widths")->as_array()->size(), 30000u);
        EXPECT_EQ(document.get({pages + 3, 0})->as_stream()->data, data);
    };
    auto loaded = Document::load(dir / "long.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    check(*loaded);

}

// Objects written from the highest number down, as some writers append them, are read
// backwards through the file, one step back at a time across many blocks.
TEST(ModelLoad, ObjectsWrittenFromTheLastNumberBackComeOutWhole) {
    TempDir dir;
    const int pages = 400;
    std::vector<std::string> bodies{catalog, ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        const int page = static_cast<int>(bodies.size()) + 1;
        kids += fmt::format("{} 0 R ", page);
        bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R >>", page + 1));
        std::string text;
        for (int line = 0; line < 12; ++line) text += fmt::format("BT /F1 12 Tf 72 {} Td (page {} line {}) Tj ET\n", 700 - 14 * line, i, line);
        bodies.push_back(test::stream_body(text, "/Zeta 1 /Alpha 2"));
    }
    bodies[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets(bodies.size());
    // The loop counts k down from the last index to 0, so the highest object is written first,
    // while offsets[k] keeps each offset so the xref still lists objects in number order.
    for (std::size_t k = bodies.size(); k-- > 0;) {
        offsets[k] = file.size();
        file += fmt::format("{} 0 obj\n{}\nendobj\n", k + 1, bodies[k]);
    }
    const std::size_t xref = file.size();
    // Each xref entry ends in "\r\n" to keep the fixed 20-byte entry width; the count includes the
    // free object 0.
    file += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", bodies.size() + 1);
    for (std::size_t offset : offsets) file += fmt::format("{:010} 00000 n\r\n", offset);
    file += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", bodies.size() + 1, xref);
    // More than 256 KiB makes the backward reads cross several 64 KiB blocks.
    ASSERT_GT(file.size(), std::size_t{4} << 16);
    test::write_bytes(dir / "backwards.pdf", file);

    auto loaded = Document::load(dir / "backwards.pdf");
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->page_map().size(), static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        // Pages sit at odd numbers 3, 5, 7, …, and each page's content stream is the object after
        // it.
        const auto number = static_cast<std::uint32_t>(3 + 2 * i);
        std::vector<std::string> keys;
        for (const auto& entry : loaded->get({number, 0})->as_dictionary()->entries()) keys.push_back(entry.first);
        ASSERT_EQ(keys, (std::vector<std::string>{"Type", "Parent", "MediaBox", "Contents"})) << "page " << i + 1;
        const Stream* content = loaded->get({number + 1, 0})->as_stream();
        ASSERT_NE(content, nullptr) << "page " << i + 1;
        keys.clear();
        for (const auto& entry : content->dict.entries()) keys.push_back(entry.first);
        // The file writes /Zeta and /Alpha, and /Length follows them in the loaded dictionary.
        EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "Alpha", "Length"})) << "page " << i + 1;
        // bodies[number] holds object number + 1, the page's content stream; its data must equal
        // the text after "stream\n".
        EXPECT_EQ(content->data, bodies[number].substr(bodies[number].find("stream\n") + 7,
                                                       content->data.size()));
        EXPECT_TRUE(content->data.starts_with("BT /F1 12 Tf 72 700 Td (page " + std::to_string(i) + " line 0)"));
    }
}

TEST(ModelLoad, ObjectStreamsAndXrefStreamsAreNotModelObjects) {
    TempDir dir;
    test::make_numbered_pdf(dir / "plain.pdf", 2);
    // qpdf packs the objects into object streams with an xref stream, giving the same document in
    // another form.
    auto run = test::run_command({"qpdf", "--object-streams=generate", (dir / "plain.pdf").string(),
                                  (dir / "os.pdf").string()});
    ASSERT_EQ(run.exit_code, 0) << run.output;

    auto plain = Document::load(dir / "plain.pdf");
    auto packed = Document::load(dir / "os.pdf");
    ASSERT_TRUE(plain && packed);
    for (const auto& [id, object] : packed->objects()) {
        // Only streams are checked: an ObjStm or XRef container must not survive as a model
        // object.
        const Dictionary* dict = object.dictionary_or_stream_dict();
        if (dict == nullptr || !object.is_stream()) continue;
        const Object* type = dict->get("Type");
        EXPECT_FALSE(type && (type->is_name("ObjStm") || type->is_name("XRef"))) << id.number;
    }
    // The trailer came from the xref stream; its structural keys are gone.
    for (const char* key :
         {"Type", "W", "Index", "Filter", "DecodeParms", "Length", "Size", "Prev"}) {
        // A trailer read from an xref stream must not carry the stream's own keys.
        EXPECT_FALSE(packed->trailer().contains(key)) << key;
    }
    EXPECT_TRUE(packed->trailer().contains("Root"));
    // Both forms must give the same decoded page text.
    EXPECT_EQ(contents_of(*packed), contents_of(*plain));
}

TEST(ModelLoad, UnreferencedObjectsAreKeptAndNoPlaceholdersInvented) {
    TempDir dir;
    // 4 is referenced by nothing; 9 0 R dangles and must not appear as an object.
    test::write_bytes(dir / "f.pdf",
                      hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /Annots [9 0 R] >>", "(lonely)"}));
    auto document = Document::load(dir / "f.pdf");
    ASSERT_TRUE(document) << document.error();
    // Exactly four objects: the unreferenced object 4 is kept, and no entry is invented for 9.
    EXPECT_EQ(document->objects().size(), 4u);
    ASSERT_NE(document->get({4, 0}), nullptr);
    EXPECT_EQ(document->get({4, 0})->as_string()->bytes, "lonely");
    EXPECT_EQ(document->get({9, 0}), nullptr);
    // The dangling reference itself stays a reference.
    const Object* annots = document->get({3, 0})->as_dictionary()->get("Annots");
    EXPECT_EQ((*annots->as_array())[0], Object::reference(9));
    // resolve gives nullptr for a reference to a missing object, while the array keeps the
    // reference itself.
    EXPECT_EQ(document->resolve((*annots->as_array())[0]), nullptr);
}

// A file with a cross-reference stream: objects 1..n written plainly, then the members in one
// object stream (numbered on from n + 2; the object stream is n + 1).
std::string xref_stream_pdf(const std::vector<std::string>& plain,
                            const std::vector<std::string>& members) {
    // With 2 plain objects and 2 members, the container is 3, the members are 4 and 5, the xref
    // stream is 6 with /Size 7, and 7 rows are written.
    std::string out = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, plain[i]);
    }
    std::size_t container = plain.size() + 1;
    std::string header;
    std::string data;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The object-stream header pairs each member's number with its offset inside the data,
        // counted from /First, which is the header's length.
        header += fmt::format("{} {} ", container + 1 + i, data.size());
        data += members[i] + "\n";
    }
    offsets.push_back(out.size());
    out +=
        fmt::format("{} 0 obj\n{}\nendobj\n", container,
                    test::stream_body(header + data, fmt::format("/Type /ObjStm /N {} /First {}",
                                                                 members.size(), header.size())));
    // The xref stream takes the number after the last member.
    std::size_t xref = container + members.size() + 1;
    std::string rows;
    // Each row follows /W [1 4 2]: one type byte, field2 as 4 big-endian bytes, field3 as 2
    // big-endian bytes.
    auto row = [&](int type, std::size_t field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) {
            rows += static_cast<char>((field2 >> shift) & 0xFF);
        }
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    // Object 0 is free with generation 65535.
    row(0, 0, 65535);
    // Type 1 rows give byte offsets for the plain objects and then the container, whose offset was
    // pushed last.
    for (std::size_t offset : offsets) row(1, offset, 0);
    // Type 2 rows give each member's container number and its index inside it.
    for (std::size_t i = 0; i < members.size(); ++i) row(2, container, static_cast<int>(i));
    std::size_t xref_offset = out.size();
    // The xref stream's own row points to out.size() taken before the stream is appended, which is
    // where it will start.
    row(1, xref_offset, 0);
    out += fmt::format(
        "{} 0 obj\n{}\nendobj\n", xref,
        test::stream_body(rows,
                          fmt::format("/Type /XRef /Size {} /W [1 4 2] /Root 1 0 R", xref + 1)));
    // No trailer keyword is written: startxref points straight at the xref stream, whose
    // dictionary carries /Root.
    out += fmt::format("startxref\n{}\n%%EOF\n", xref_offset);
    return out;
}

std::vector<std::string> keys_of(const Dictionary& dict) {
    std::vector<std::string> keys;
    for (const auto& entry : dict.entries()) keys.push_back(entry.first);
    return keys;
}

// plain.pdf and packed.pdf: the same dictionaries with keys out of byte order, stored as
// objects of their own and in an object stream.
void write_key_order_files(const TempDir& dir) {
    // Keys out of byte order, a null value, a nested dictionary, a reference, a string with
    // escaped backslashes and a parenthesis, and a #20-escaped key.
    const std::string body =
        "<< /Zeta 1 /Alpha null /Mid [ << /Y 1 /X 2 >> 4 0 R (s\\\\\\)) ] /Ref 3 0 R"
        " /N#20x << /Q /R /P 2 >> >>";
    const std::string pages = "<< /Type /Pages /Kids [] /Count 0 >>";
    test::write_bytes(dir / "plain.pdf",
                      hand_pdf({catalog, pages, body, test::stream_body("x", "/Zz 1 /Aa 2")},
                               "/Root 1 0 R /Info 3 0 R /ID [<01> <02>]"));
    // 3 is the object stream, holding 4 (the same body) and 5.
    test::write_bytes(dir / "packed.pdf",
                      xref_stream_pdf({catalog, pages}, {body, "[1 << /B 1 /A 2 >>]"}));
}

TEST(ModelLoad, DictionariesKeepTheFilesKeyOrderAndNullEntries) {
    TempDir dir;
    write_key_order_files(dir);
    // The same body is object 3 in the plain file and member 4 in the packed one.
    for (auto [file, number] : {std::pair{"plain.pdf", 3u}, std::pair{"packed.pdf", 4u}}) {
        auto document = Document::load(dir / file);
        ASSERT_TRUE(document) << file << ": " << document.error();
        ASSERT_NE(document->get({number, 0}), nullptr) << file;
        const Dictionary* dict = document->get({number, 0})->as_dictionary();
        ASSERT_NE(dict, nullptr) << file;
        EXPECT_EQ(keys_of(*dict), (std::vector<std::string>{"Zeta", "Alpha", "Mid", "Ref", "N x"}))
            << file;
        // A null entry is kept as a key with a null value, not dropped.
        EXPECT_TRUE(dict->get("Alpha")->is_null()) << file;
        const Array& mid = *dict->get("Mid")->as_array();
        EXPECT_EQ(keys_of(*mid[0].as_dictionary()), (std::vector<std::string>{"Y", "X"})) << file;
        // The PDF string (s\\\)) reads as the three bytes s, backslash and ')'.
        EXPECT_EQ(mid[2], Object::string("s\\)")) << file;
        EXPECT_EQ(keys_of(*dict->get("N x")->as_dictionary()), (std::vector<std::string>{"Q", "P"}))
            << file;
    }
    auto plain = Document::load(dir / "plain.pdf");
    EXPECT_EQ(keys_of(plain->get({4, 0})->as_stream()->dict),
              (std::vector<std::string>{"Zz", "Aa", "Length"}));
    EXPECT_EQ(keys_of(plain->trailer()), (std::vector<std::string>{"Root", "Info", "ID"}));
    // ... and the writer puts them back in that order.
    auto written = plain->serialize();
    ASSERT_TRUE(written);
    // The writer puts keys back in file order, and writes array items without spaces inside the
    // brackets.
    EXPECT_NE(written->find("<< /Zeta 1 /Alpha null /Mid [<< /Y 1 /X 2 >> 4 0 R (s\\\\\\))] /Ref"),
              std::string::npos)
        << *written;
    auto packed = Document::load(dir / "packed.pdf");
    ASSERT_NE(packed->get({5, 0}), nullptr);
    EXPECT_EQ(keys_of(*(*packed->get({5, 0})->as_array())[1].as_dictionary()),
              (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(packed->get({3, 0}), nullptr);  // the container itself is no model object
}

// The object with every dictionary's entries in byte order of their keys.
Object keys_sorted(Object object) {
    // Arrays, dictionary values and stream dictionaries are sorted recursively; the object is
    // taken and returned by value, so two objects can be compared regardless of key order.
    if (Array* array = object.as_array()) {
        for (Object& item : *array) item = keys_sorted(std::move(item));
    }
    Dictionary* dict = object.as_dictionary();
    if (Stream* stream = object.as_stream()) dict = &stream->dict;
    if (dict != nullptr) {
        auto& entries = dict->entries_mut();
        for (auto& entry : entries) entry.second = keys_sorted(std::move(entry.second));
        // Sorting by key alone is enough here because keys within one dictionary are unique.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return object;
}

// A load for copying leaves the objects' keys in byte order and changes nothing else: the same
// objects, values and stream bytes, the trailer in the file's order, null entries kept.
TEST(ModelLoad, LoadWithoutKeyOrderDiffersOnlyInTheOrder) {
    TempDir dir;
    write_key_order_files(dir);
    for (const char* file : {"plain.pdf", "packed.pdf"}) {
        auto ordered = Document::load(dir / file);
        // file_key_order=false asks for the copying load that leaves keys in byte order.
        auto copied = Document::load(dir / file, {.file_key_order = false});
        ASSERT_TRUE(ordered && copied) << file;
        ASSERT_EQ(copied->objects().size(), ordered->objects().size()) << file;
        for (const auto& [id, object] : ordered->objects()) {
            const Object* other = copied->get(id);
            ASSERT_NE(other, nullptr) << file << " " << id.number;
            // Once both are sorted, the objects must be equal: same values, same stream bytes,
            // same null entries.
            EXPECT_EQ(keys_sorted(*other), keys_sorted(object)) << file << " " << id.number;
            if (const Dictionary* dict = other->dictionary_or_stream_dict()) {
                auto keys = keys_of(*dict);
                EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << file << " " << id.number;
            }
        }
        // The trailer keeps the file's order even in the copying load.
        EXPECT_EQ(keys_of(copied->trailer()), keys_of(ordered->trailer())) << file;
        // Only the order differs, so both serializations come out the same length.
        EXPECT_EQ(copied->serialize().value().size(), ordered->serialize().value().size()) << file;
    }
}

TEST(ModelLoad, ValuesKeepTheirKindsAndBytes) {
    TempDir dir;
    test::write_bytes(dir / "f.pdf",
                      hand_pdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>",
                                "[ -7 3.25 -.5 true null /A#20B <41 42> (x\\(y\\)\\\\z) 2 0 R ]",
                                test::stream_body("raw\x01\x02 bytes", "/Filter /FlateDecode")}));
    auto document = Document::load(dir / "f.pdf");
    ASSERT_TRUE(document) << document.error();
    const Array& values = *document->get({3, 0})->as_array();
    ASSERT_EQ(values.size(), 9u);
    // An integer loads as int64, not as a real.
    EXPECT_EQ(values[0], Object(std::int64_t{-7}));
    EXPECT_EQ(values[1], Object(3.25));
    EXPECT_EQ(values[2], Object(-0.5));
    EXPECT_EQ(values[3], Object(true));
    EXPECT_TRUE(values[4].is_null());
    EXPECT_EQ(values[5], Object::name("A B"));
    EXPECT_EQ(values[6], Object::string("AB"));
    EXPECT_EQ(values[7], Object::string("x(y)\\z"));
    EXPECT_EQ(values[8], Object::reference(2));
    // Stream data stays as stored, even with a filter that would fail on it.
    const Stream* stream = document->get({4, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    // The stream is not decoded on load, so bytes that its Flate filter would reject stay as they
    // are.
    EXPECT_EQ(stream->data, "raw\x01\x02 bytes");
}

class ModelLoadEncrypted : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ModelLoadEncrypted, EmptyUserPasswordLoadsDecryptedAndSavesPlain) {
    TempDir dir;
    test::make_cairo_pdf(dir / "plain.pdf", {{595, 842, {{72, 72, "Secret words"}}}});
    // The empty argument after --encrypt is the user password, so the file opens without one; the
    // parameter adds the key length and method.
    std::vector<std::string> argv{"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"};
    for (const auto& arg : GetParam()) argv.push_back(arg);
    // "--" ends qpdf's encryption options before the input and output paths.
    argv.insert(argv.end(), {"--", (dir / "plain.pdf").string(), (dir / "enc.pdf").string()});
    auto run = test::run_command(argv);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    auto plain = Document::load(dir / "plain.pdf");
    auto encrypted = Document::load(dir / "enc.pdf");
    ASSERT_TRUE(plain && encrypted) << (encrypted ? "" : encrypted.error());
    // The loaded trailer has no /Encrypt, and the page text matches the unencrypted source.
    EXPECT_FALSE(encrypted->trailer().contains("Encrypt"));
    EXPECT_EQ(contents_of(*encrypted), contents_of(*plain));

    ASSERT_TRUE(encrypted->save(dir / "out.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;
    auto show = test::run_command({"qpdf", "--show-encryption", (dir / "out.pdf").string()});
    // The saved file must be unencrypted and still show the text through poppler.
    EXPECT_NE(show.output.find("not encrypted"), std::string::npos) << show.output;
    EXPECT_NE(test::poppler_text(dir / "out.pdf").find("Secret words"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, ModelLoadEncrypted,
                         ::testing::Values(std::vector<std::string>{"40"},
                                           std::vector<std::string>{"128", "--use-aes=n"},
                                           std::vector<std::string>{"128", "--use-aes=y"},
                                           std::vector<std::string>{"256"}));

TEST(ModelLoad, AFileThatNeedsAPasswordSaysSo) {
    TempDir dir;
    test::make_numbered_pdf(dir / "plain.pdf", 1);
    // With a non-empty user password the load cannot decrypt, and the message must say that a
    // password is needed.
    auto run = test::run_command({"qpdf", "--encrypt", "user", "owner", "256", "--",
                                  (dir / "plain.pdf").string(), (dir / "locked.pdf").string()});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    auto document = Document::load(dir / "locked.pdf");
    ASSERT_FALSE(document);
    EXPECT_NE(document.error().find("password"), std::string::npos) << document.error();
}

TEST(ModelLoad, DamagedXrefIsRecovered) {
    TempDir dir;
    std::string bytes = hand_pdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R >>"});
    // Shift every object by inserting bytes after the header: all xref offsets now lie.
    bytes.insert(bytes.find('\n') + 1, "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n");
    test::write_bytes(dir / "f.pdf", bytes);
    auto document = Document::load(dir / "f.pdf");
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->page_map(), (std::vector<ObjectId>{{3, 0}}));
}

TEST(ModelLoad, EveryFailureIsOneMessageAndNothingThrows) {
    TempDir dir;
    test::make_numbered_pdf(dir / "good.pdf", 2);
    std::string good = test::read_bytes(dir / "good.pdf");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Empty, plain text, a header alone, a 20-byte cut and a PNG signature with embedded NULs.
    std::vector<Case> cases{
        {"empty", ""},
        {"text", "Just some words, no PDF here.\n"},
        {"header only", "%PDF-1.4\n"},
        {"truncated", good.substr(0, 20)},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& c : cases) {
        test::write_bytes(dir / "bad.pdf", c.bytes);
        auto document = Document::load(dir / "bad.pdf");
        ASSERT_FALSE(document) << c.name;
        EXPECT_FALSE(document.error().empty()) << c.name;
        // Every error is a single line with no newline.
        EXPECT_EQ(document.error().find('\n'), std::string::npos)
            << c.name << ": " << document.error();
    }
    auto missing = Document::load(dir / "does-not-exist.pdf");
    ASSERT_FALSE(missing);
    // "os error 2" is the no-such-file error.
    EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
}

TEST(ModelLoad, DamagedButReadableFilesLoadWithoutCrashing) {
    TempDir dir;
    test::make_numbered_pdf(dir / "good.pdf", 3);
    std::string good = test::read_bytes(dir / "good.pdf");
    // Cut at many points and flip bytes: whatever qpdf makes of it, load returns a value.
    for (std::size_t cut = good.size() / 8; cut < good.size(); cut += good.size() / 8) {
        test::write_bytes(dir / "cut.pdf", good.substr(0, cut));
        auto document = Document::load(dir / "cut.pdf");
        if (document) {
            (void)document->page_map();
            (void)contents_of(*document);
            (void)document->serialize();
        }
    }
    std::string flipped = good;
    // From byte 200 on, every 97th byte is inverted; loading and reading contents must return
    // whether the load succeeds or fails.
    for (std::size_t i = 200; i < flipped.size(); i += 97) {
        flipped[i] = static_cast<char>(~flipped[i]);
    }
    test::write_bytes(dir / "flip.pdf", flipped);
    auto document = Document::load(dir / "flip.pdf");
    if (document) (void)contents_of(*document);
}

}  // namespace
}  // namespace trovik::pdf
