/*
 * Tests decode_content, which turns content-stream bytes into Operations, each an operator with
 * the operands read before it. It also tests Document::page_content and decode_stream, which
 * supply those bytes for a page. The helpers decoded and operators_of unwrap the result and reduce
 * it to operator names, so each test compares plain vectors. The cases cover operand syntax,
 * inline images, stray or broken parts being skipped, inputs that fail outright, million-deep
 * nesting, every cut of valid content, a real Cairo file, and pages whose Contents are arrays,
 * filtered, broken or missing.
 */
#include "pdf/model/content.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/model/document.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using test::deflate;
using test::TempDir;

// A failed decode records a test failure but still returns an empty vector, so the caller keeps
// comparing instead of dereferencing an error; the input is streamed into the failure message.
std::vector<Operation> decoded(std::string_view bytes) {
    auto result = decode_content(bytes);
    EXPECT_TRUE(result) << bytes;
    return result ? *result : std::vector<Operation>{};
}

std::vector<std::string> operators_of(const std::vector<Operation>& operations) {
    std::vector<std::string> ops;
    for (const auto& operation : operations) ops.push_back(operation.op);
    return ops;
}

// Operands pile up until an operator keyword ends them, and a % comment runs to the end of its
// line, so the "Tj" after it is never an operator and the list ends at Q.
TEST(ModelContent, TextOperatorsWithTheirOperands) {
    auto ops = decoded(
        "q 1 0 0 1 72.5 -3 cm BT /F1 10.5 Tf 100 700 Td 1 0 0 1 72 700 Tm\n"
        "(Hello) Tj [(Hel) -120 (lo)] TJ T* (quoted) ' 1 2 (dq) \" ET Q % a comment Tj\n");
    ASSERT_EQ(operators_of(ops), (std::vector<std::string>{"q", "cm", "BT", "Tf", "Td", "Tm", "Tj",
                                                          "TJ", "T*", "'", "\"", "ET", "Q"}));
    // Index 1 is cm: whole numbers stay integers while 72.5 stays real, so each operand keeps its
    // kind.
    EXPECT_EQ(ops[1].operands, (std::vector<Object>{Object(1), Object(0), Object(0), Object(1),
                                                    Object(72.5), Object(-3)}));
    EXPECT_EQ(ops[3].operands, (std::vector<Object>{Object::name("F1"), Object(10.5)}));
    EXPECT_EQ(ops[6].operands, (std::vector<Object>{Object::string("Hello")}));
    // TJ takes the whole array as its one operand, with the -120 adjustment kept in place between
    // the strings.
    EXPECT_EQ(ops[7].operands,
              (std::vector<Object>{Object(Array{Object::string("Hel"), Object(-120),
                                                Object::string("lo")})}));
    // Index 10 is the " operator, which carries two numbers and a string.
    EXPECT_EQ(ops[10].operands.size(), 3u);
}

TEST(ModelContent, OperandSyntax) {
    struct Case {
        const char* content;
        Object operand;
    };
    // Rules shown by the cases: octal escapes stop after three digits, so \0011 is byte 1 then a
    // literal 1; a backslash before a newline joins the lines; a bare CR or CRLF inside a string
    // becomes LF; an unknown escape drops its backslash; hex strings skip spaces and pad an odd
    // last digit with 0 (<414> gives "A@"); #xx in names is a hex byte; an integer past the int64
    // range reads as the real 1e20; "--5" still reads as -5.
    std::vector<Case> cases{
        {"(a\\(b\\)c\\\\) Tj", Object::string("a(b)c\\")},
        {"(nested (balanced) parens) Tj", Object::string("nested (balanced) parens")},
        {"(\\n\\r\\t\\b\\f) Tj", Object::string("\n\r\t\b\f")},
        {"(\\101\\60\\0011) Tj", Object::string("A0\x01"
                                                "1")},
        {"(line\\\ncontinued) Tj", Object::string("linecontinued")},
        {"(cr\rlf\r\nend) Tj", Object::string("cr\nlf\nend")},
        {"(\\q unknown) Tj", Object::string("q unknown")},
        {"<48 65 6C6c 6F> Tj", Object::string("Hello")},
        {"<414> Tj", Object::string("A@")},
        {"<> Tj", Object::string("")},
        {"/Name#20with#23hash Tf", Object::name("Name with#hash")},
        {"/ Tf", Object::name("")},
        {"-.5 Tw", Object(-0.5)},
        {"+7 Tw", Object(7)},
        {"4. Tw", Object(4.0)},
        {"99999999999999999999 Tw", Object(1e20)},
        {"--5 Tw", Object(-5)},
        {"true Tw", Object(true)},
        {"null Tw", Object()},
        {"<< /MCID 3 /Alt (x) /Sub << /A [1 2] >> >> BDC",
         Object(
             Dictionary{{"MCID", Object(3)},
                        {"Alt", Object::string("x")},
                        {"Sub", Object(Dictionary{{"A", Object(Array{Object(1), Object(2)})}})}})},
    };
    // Every case is one operand then one operator, so exactly one operation with one operand is
    // required.
    for (const auto& c : cases) {
        auto ops = decoded(c.content);
        ASSERT_EQ(ops.size(), 1u) << c.content;
        ASSERT_EQ(ops[0].operands.size(), 1u) << c.content;
        EXPECT_EQ(ops[0].operands[0], c.operand) << c.content;
    }
}

TEST(ModelContent, InlineImagesDoNotDerailTheParser) {
    // Unfiltered 4x2 grey image whose data holds " EI " and delimiters: taken by its size.
    std::string binary_image = "q BI /W 4 /H 2 /BPC 8 /CS /G ID\n" + std::string(" EI )(<", 8) +
                               "\nEI Q (after) Tj";
    // Without a filter the data is taken by its computed size, 4 × 2 samples of 8 bits at one grey
    // component giving 8 bytes, so the " EI " inside the data is never mistaken for the end.
    auto ops = decoded(binary_image);
    ASSERT_EQ(operators_of(ops), (std::vector<std::string>{"q", "BI", "Q", "Tj"}));
    // The BI operation holds the image dictionary and then the raw data; ID and EI produce no
    // operations of their own.
    ASSERT_EQ(ops[1].operands.size(), 2u);
    EXPECT_EQ(*ops[1].operands[0].as_dictionary()->get("W"), Object(4));
    EXPECT_EQ(ops[1].operands[1], Object::string(std::string(" EI )(<", 8)));

    // Filtered data: the end is found by the EI keyword.
    auto filtered = decoded("BI /W 10 /H 10 /F /AHx /CS /RGB /BPC 8 ID 00FFEE> EI (x) Tj");
    // With a filter the size is unknown, so the data runs up to the next EI keyword, without the
    // space before it.
    ASSERT_EQ(operators_of(filtered), (std::vector<std::string>{"BI", "Tj"}));
    EXPECT_EQ(filtered[0].operands[1], Object::string("00FFEE>"));

    // The data here never reaches an EI keyword, and the whole decode fails rather than returning
    // a partial list.
    EXPECT_FALSE(decode_content("BI /W 1 /H 1 ID \x01\x02\x03 no end"));
}

TEST(ModelContent, EmptyAndHarmlessLeftoversAreFine) {
    EXPECT_TRUE(decoded("").empty());
    EXPECT_TRUE(decoded("  \n% only a comment\n").empty());
    // Operands left at the end with no operator after them are dropped without an error.
    EXPECT_EQ(operators_of(decoded("q Q 1 2")), (std::vector<std::string>{"q", "Q"}));
    // Unknown operators are allowed inside a compatibility section.
    EXPECT_EQ(operators_of(decoded("BX 1 frobnicate EX q")),
              (std::vector<std::string>{"BX", "frobnicate", "EX", "q"}));
}

// Each case lists the operators that survive after junk is skipped and the operands of the last
// one. A stray closer throws away the operands gathered before it, an operator unknown outside
// BX/EX is dropped along with its operands, and a string that is never closed ends the decode
// while keeping the operations already read.
TEST(ModelContent, PartsThatDoNotParseAreSkipped) {
    struct Case {
        std::string content;
        std::vector<std::string> operators;
        std::vector<Object> last_operands;
    };
    // Brackets still open when the operator arrives yield no operand, as in "[1 2 Tj", so this
    // case expects Tj with an empty operand list.
    std::string deep(300, '[');
    const std::vector<Case> cases{
        {"(a) Tj ) (b) Tj", {"Tj", "Tj"}, {Object::string("b")}},
        {"<4G> Tj (ok) Tj", {"Tj", "Tj"}, {Object::string("ok")}},
        {"1 2 ] 3 4 Td", {"Td"}, {Object(3), Object(4)}},
        {">> q } { Q", {"q", "Q"}, {}},
        {"[(Hel) ) -120 (lo)] TJ", {"TJ"}, {Object(Array{Object::string("Hel"), Object(-120), Object::string("lo")})}},
        {"1 0 0 1 9 9 frob (x) Tj", {"Tj"}, {Object::string("x")}},
        {"<< 1 2 >> BDC (x) Tj", {"BDC", "Tj"}, {Object::string("x")}},
        {"(x) Tj (never closed Tj", {"Tj"}, {Object::string("x")}},
        {deep + "1 Tj", {"Tj"}, {}},
        {"[1 2 Tj", {"Tj"}, {}},
        {"<< /A 1 BDC", {"BDC"}, {}},
    };
    for (const auto& c : cases) {
        auto ops = decoded(c.content);
        EXPECT_EQ(operators_of(ops), c.operators) << c.content;
        // Guards ops.back(), because an empty result has no last operation.
        if (!ops.empty()) {
            EXPECT_EQ(ops.back().operands, c.last_operands) << c.content;
        }
    }
}

// Unlike content with skippable parts, input in which nothing decodes fails with one fixed
// message. The length argument keeps the embedded NUL bytes of the PNG signature.
TEST(ModelContent, BytesWithNothingReadableFail) {
    const std::vector<std::string> bad{
        "(unterminated Tj",
        "<48656C Tj",
        "This is just a sentence of plain prose.",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
    };
    for (const auto& bytes : bad) {
        auto result = decode_content(bytes);
        ASSERT_FALSE(result) << bytes;
        EXPECT_EQ(result.error(), "Could not decode content");
    }
}

TEST(ModelContent, DeepNestsAndStrayDelimitersEndCleanly) {
    const std::size_t n = 1000000;
    // A million levels of brackets, two million '<' (one million "<<" openers) and a million stray
    // ')' must each return and still find the trailing (x) Tj.
    EXPECT_EQ(operators_of(decoded(std::string(n, '[') + std::string(n, ']') + "(x) Tj")), std::vector<std::string>{"Tj"});
    EXPECT_EQ(operators_of(decoded(std::string(2 * n, '<') + "(x) Tj")), std::vector<std::string>{"Tj"});
    EXPECT_EQ(operators_of(decoded(std::string(n, ')') + "(x) Tj")), std::vector<std::string>{"Tj"});
    // With nothing readable after them they are not content.
    EXPECT_FALSE(decode_content(std::string(n, '[')));
}

TEST(ModelContent, EveryCutOfValidContentEndsCleanly) {
    // Under the sanitizers this shows the parser never reads past its input.
    const std::string content =
        "q BT /F1 12 Tf (a\\(b\\)) Tj <4142> Tj [(x) -3 <79>] TJ ET << /K [1 2.5] >> BDC EMC "
        "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI BI /F /AHx ID 0A0B> EI Q";
    // The whole string must decode, so every cut is a prefix or suffix of valid content; the
    // results of the cuts are ignored, and only the return matters.
    ASSERT_TRUE(decode_content(content));
    // The bound is inclusive so that the empty prefix and the empty suffix are both tried.
    for (std::size_t cut = 0; cut <= content.size(); ++cut) {
        (void)decode_content(std::string_view(content).substr(0, cut));
        (void)decode_content(std::string_view(content).substr(cut));
    }
}

TEST(ModelContent, RealProducerContentDecodes) {
    TempDir dir;
    // The text holds parentheses and a backslash, so the producer has to escape them inside its
    // strings.
    test::make_cairo_pdf(dir / "in.pdf",
                         {{595, 842, {{72, 72, "Mixed (text) \\ here", 14, true, true}}}});
    auto document = Document::load(dir / "in.pdf");
    ASSERT_TRUE(document) << document.error();
    auto ops = decode_content(document->page_content(document->page_map().at(0)));
    ASSERT_TRUE(ops) << ops.error();
    auto names = operators_of(*ops);
    EXPECT_NE(std::find(names.begin(), names.end(), "Tf"), names.end());
    // A producer may show text with either Tj or TJ, so either one counts.
    bool shows = std::find(names.begin(), names.end(), "Tj") != names.end() ||
                 std::find(names.begin(), names.end(), "TJ") != names.end();
    EXPECT_TRUE(shows);
}

TEST(ModelPageContent, StreamsArraysFiltersAndFallbacks) {
    TempDir dir;
    using test::stream_body;
    // deflate gives object 9 real Flate data; object 10 claims Flate over bytes that are not.
    std::string flate = deflate("(compressed) Tj");
    test::write_bytes(
        dir / "f.pdf",
        test::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] >>",
                        // an array: a plain stream, a non-stream, a Flate stream, a dangling one
                        "<< /Type /Page /Contents [8 0 R 12 0 R 9 0 R 99 0 R] >>",
                        "<< /Type /Page /Contents 10 0 R >>",  // broken Flate: stored bytes
                        "<< /Type /Page /Contents 11 0 R >>",  // Filter through a reference
                        "<< /Type /Page >>",                    // no Contents
                        "<< /Type /Page /Contents 12 0 R >>",  // not a stream
                        stream_body("(first) Tj"),
                        stream_body(flate, "/Filter /FlateDecode"),
                        stream_body("not deflate data", "/Filter /FlateDecode"),
                        stream_body("48692920546A", "/Filter 13 0 R"),
                        "(a string)",
                        "[/ASCIIHexDecode]"}));
    auto document = Document::load(dir / "f.pdf");
    ASSERT_TRUE(document) << document.error();
    auto pages = document->page_map();
    ASSERT_EQ(pages.size(), 5u);
    // Decoded array parts are joined with "\n"; the string object 12 and the missing object 99 add
    // nothing.
    EXPECT_EQ(document->page_content(pages[0]), "(first) Tj\n(compressed) Tj");
    // Broken Flate: page_content falls back to the stored bytes, while decode_stream on the same
    // stream reports an error.
    EXPECT_EQ(document->page_content(pages[1]), "not deflate data");
    // The filter is reached through reference 13 to a one-element array, so the filter value is
    // resolved before it is applied.
    EXPECT_EQ(document->page_content(pages[2]), "Hi) Tj");
    EXPECT_EQ(document->page_content(pages[3]), "");
    // Contents naming a string rather than a stream gives empty content, like a page with no
    // Contents at all.
    EXPECT_EQ(document->page_content(pages[4]), "");
    // An id that names no page or object gives empty content, not a failure.
    EXPECT_EQ(document->page_content({99, 0}), "");

    const Stream* broken = document->get({10, 0})->as_stream();
    EXPECT_FALSE(document->decode_stream(*broken));
    // A lossy image filter is not decoded: the caller gets an error, not JPEG bytes.
    EXPECT_FALSE(
        document->decode_stream(Stream{Dictionary{{"Filter", Object::name("DCTDecode")}}, "x"}));
    // With no Filter the data comes back exactly as stored.
    EXPECT_EQ(document->decode_stream(Stream{Dictionary{}, "plain"}), "plain");
}

}  // namespace
}  // namespace trovik::pdf
