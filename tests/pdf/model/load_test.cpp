#include "pdf/model/document.hpp"

#include <gtest/gtest.h>

#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::hand_pdf;
using test::TempDir;

const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";

// The text of every page, as our own reading of the content bytes sees it.
std::vector<std::string> contents_of(const Document& document) {
    std::vector<std::string> result;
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
    EXPECT_FALSE(document->trailer().contains("Size"));
    std::uint32_t highest = document->objects().rbegin()->first.number;
    EXPECT_GE(document->max_object_number(), highest);
    EXPECT_FALSE(document->version().empty());
}

TEST(ModelLoad, ObjectStreamsAndXrefStreamsAreNotModelObjects) {
    TempDir dir;
    test::make_numbered_pdf(dir / "plain.pdf", 2);
    auto run = test::run_command(
        {"qpdf", "--object-streams=generate", (dir / "plain.pdf").string(), (dir / "os.pdf").string()});
    ASSERT_EQ(run.exit_code, 0) << run.output;

    auto plain = Document::load(dir / "plain.pdf");
    auto packed = Document::load(dir / "os.pdf");
    ASSERT_TRUE(plain && packed);
    for (const auto& [id, object] : packed->objects()) {
        const Dictionary* dict = object.dictionary_or_stream_dict();
        if (dict == nullptr || !object.is_stream()) continue;
        const Object* type = dict->get("Type");
        EXPECT_FALSE(type && (type->is_name("ObjStm") || type->is_name("XRef"))) << id.number;
    }
    // The trailer came from the xref stream; its structural keys are gone.
    for (const char* key : {"Type", "W", "Index", "Filter", "DecodeParms", "Length", "Size", "Prev"}) {
        EXPECT_FALSE(packed->trailer().contains(key)) << key;
    }
    EXPECT_TRUE(packed->trailer().contains("Root"));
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
    EXPECT_EQ(document->objects().size(), 4u);
    ASSERT_NE(document->get({4, 0}), nullptr);
    EXPECT_EQ(document->get({4, 0})->as_string()->bytes, "lonely");
    EXPECT_EQ(document->get({9, 0}), nullptr);
    // The dangling reference itself stays a reference.
    const Object* annots = document->get({3, 0})->as_dictionary()->get("Annots");
    EXPECT_EQ((*annots->as_array())[0], Object::reference(9));
    EXPECT_EQ(document->resolve((*annots->as_array())[0]), nullptr);
}

TEST(ModelLoad, NullValuedEntriesAreKeptAndKeysAreInByteOrder) {
    TempDir dir;
    test::write_bytes(dir / "f.pdf",
                      hand_pdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>",
                                "<< /Zeta 1 /Alpha null /Mid (x) >>"}));
    auto document = Document::load(dir / "f.pdf");
    ASSERT_TRUE(document) << document.error();
    const Dictionary* dict = document->get({3, 0})->as_dictionary();
    ASSERT_NE(dict, nullptr);
    std::vector<std::string> keys;
    for (const auto& entry : dict->entries()) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
    EXPECT_TRUE(dict->get("Alpha")->is_null());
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
    EXPECT_EQ(stream->data, "raw\x01\x02 bytes");
}

class ModelLoadEncrypted : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ModelLoadEncrypted, EmptyUserPasswordLoadsDecryptedAndSavesPlain) {
    TempDir dir;
    test::make_cairo_pdf(dir / "plain.pdf", {{595, 842, {{72, 72, "Secret words"}}}});
    std::vector<std::string> argv{"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"};
    for (const auto& arg : GetParam()) argv.push_back(arg);
    argv.insert(argv.end(), {"--", (dir / "plain.pdf").string(), (dir / "enc.pdf").string()});
    auto run = test::run_command(argv);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    auto plain = Document::load(dir / "plain.pdf");
    auto encrypted = Document::load(dir / "enc.pdf");
    ASSERT_TRUE(plain && encrypted) << (encrypted ? "" : encrypted.error());
    EXPECT_FALSE(encrypted->trailer().contains("Encrypt"));
    EXPECT_EQ(contents_of(*encrypted), contents_of(*plain));

    ASSERT_TRUE(encrypted->save(dir / "out.pdf"));
    std::string why;
    EXPECT_TRUE(test::qpdf_check(dir / "out.pdf", &why)) << why;
    auto show = test::run_command({"qpdf", "--show-encryption", (dir / "out.pdf").string()});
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
        EXPECT_EQ(document.error().find('\n'), std::string::npos) << c.name << ": " << document.error();
    }
    auto missing = Document::load(dir / "does-not-exist.pdf");
    ASSERT_FALSE(missing);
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
    for (std::size_t i = 200; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(~flipped[i]);
    test::write_bytes(dir / "flip.pdf", flipped);
    auto document = Document::load(dir / "flip.pdf");
    if (document) (void)contents_of(*document);
}

}  // namespace
}  // namespace trovik::pdf
