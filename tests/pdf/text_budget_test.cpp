// The plain-text conversion does bounded work whatever a small file asks of the interpreter:
// forms drawing forms, inline images that claim gigabytes, character maps of a million ranges,
// one stream named hundreds of times. Each file runs in a child under a memory limit, so that
// an abort or exhausted memory shows as the outcome instead of ending the tests.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/converter.hpp"
#include "support/limited_child.hpp"
#include "support/hand_pdf.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

// Objects 1 to 5: catalog, page tree, the page under test (page 2), Helvetica and that page's
// content; further objects follow from 6, and the last one is page 1, which shows "first".
struct Fixture {
    std::string resources;
    std::string contents = "5 0 R";
    std::string content;
    std::vector<std::string> more;  // objects 6, 7, ...
    bool flate_content = false;
};

std::string build(const Fixture& f) {
    const std::size_t first_page = 6 + f.more.size();
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        fmt::format("<< /Type /Pages /Kids [{} 0 R 3 0 R] /Count 2 >>", first_page),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + f.resources + " /Contents " +
            f.contents + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        f.flate_content ? test::stream_body(test::deflate(f.content), "/Filter /FlateDecode")
                        : test::stream_body(f.content),
    };
    bodies.insert(bodies.end(), f.more.begin(), f.more.end());
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
                     "/Contents " + std::to_string(first_page + 1) + " 0 R >>");
    bodies.push_back(test::stream_body("BT /F1 10 Tf 50 800 Td (first) Tj ET"));
    return test::hand_pdf(bodies);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string form(const std::string& content, const std::string& resources) {
    return test::stream_body(content, "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources " + resources);
}

// The page draws form 6 once; each form draws the next `per_level` times, the last shows "leaf".
Fixture fan_out(int levels, int per_level) {
    Fixture f{"<< /XObject << /X 6 0 R >> >>", "5 0 R", "/X Do", {}};
    for (int level = 0; level < levels; ++level) {
        if (level + 1 < levels) {
            std::string content;
            for (int i = 0; i < per_level; ++i) content += "q /X Do Q ";
            f.more.push_back(form(content, fmt::format("<< /XObject << /X {} 0 R >> >>", 7 + level)));
        } else {
            f.more.push_back(form("BT /F1 10 Tf 50 700 Td (leaf) Tj ET", "<< /Font << /F1 4 0 R >> >>"));
        }
    }
    return f;
}

// A form holding an inline grey image of `side` x `side` pixels, drawn three times between two
// words; its data is whole up to 64 x 64 pixels, four bytes beyond.
Fixture inline_image_in_form(int side) {
    const std::string data = side <= 64 ? std::string(static_cast<std::size_t>(side * side), '\x7f') : "\x01\x02\x03\x04";
    return {"<< /Font << /F1 4 0 R >> /XObject << /X 6 0 R >> >>", "5 0 R",
            "BT /F1 10 Tf 50 700 Td (before) Tj ET /X Do /X Do /X Do BT /F1 10 Tf 50 600 Td (after) Tj ET",
            {form(fmt::format("BI /W {0} /H {0} /CS /G /BPC 8 ID\n{1}\nEI BT /F1 10 Tf 50 650 Td (image) Tj ET", side, data),
                  "<< /Font << /F1 4 0 R >> >>")}};
}

// A composite font whose ToUnicode map holds `ranges` ranges over every 16-bit code.
Fixture bfranges(int ranges) {
    std::string block = "100 beginbfrange\n";
    for (int i = 0; i < 100; ++i) block += "<0000> <FFFF> <0041>\n";
    block += "endbfrange\n";
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    cmap.reserve(cmap.size() + block.size() * static_cast<std::size_t>(ranges / 100) + 100);
    for (int i = 0; i < ranges / 100; ++i) cmap += block;
    cmap += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return {"<< /Font << /F2 6 0 R >> >>", "5 0 R", "BT /F2 10 Tf 50 700 Td <00000001> Tj ET",
            {"<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [8 0 R] "
             "/ToUnicode 7 0 R >>",
             test::stream_body(test::deflate(cmap), "/Filter /FlateDecode"),
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Identity) /Supplement 0 >> /DW 500 >>"}};
}

// /Contents names one compressed stream of 9 MB `times` times: one word, then saved and restored
// states or, `wordy`, lines of 2,000 letters, which the text device keeps until the page ends.
Fixture repeated_stream(int times, bool wordy = false) {
    Fixture f{"<< /Font << /F1 4 0 R >> >>", "[", "BT /F1 10 Tf 50 700 Td (x) Tj ET\n", {}, true};
    f.content += wordy ? repeated("BT /F1 10 Tf 50 700 Td (" + std::string(2000, 'x') + ") Tj ET\n", 4500)
                       : repeated("q Q\n", 9 << 18);
    for (int i = 0; i < times; ++i) f.contents += " 5 0 R";
    f.contents += " ]";
    return f;
}

// A form showing 1,000 characters, drawn `draws` times.
Fixture many_characters(int draws) {
    std::string content;
    for (int i = 0; i < draws; ++i) content += "/X Do ";
    return {"<< /XObject << /X 6 0 R >> >>", "5 0 R", content,
            {form("BT /F1 10 Tf 50 700 Td (" + std::string(1000, 'y') + ") Tj ET", "<< /Font << /F1 4 0 R >> >>")}};
}

// Converts in a child limited to 2 GiB of address space: the result's message, or the text.
test::LimitedOutcome convert_bounded(const std::filesystem::path& source, const std::filesystem::path& output) {
    return test::run_bounded(
        [&]() -> std::string {
            auto converted = run_conversion(TargetFormat::Text, source, output);
            if (!converted) return "failed: " + converted.error();
            return "text: " + test::read_bytes(output);
        },
        std::size_t{2} << 30);
}

TEST(TextBudget, WorkBeyondABudgetFailsNamingThePage) {
    struct Case {
        const char* name;
        Fixture fixture;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"forms ten wide and eight deep", fan_out(8, 10), "page 2 draws more than 10000 forms"},
        {"an inline image of 46,340 x 46,340 in a form", inline_image_in_form(46340),
         "page 2 decodes more than 32 MB of content"},
        {"an inline image after a string that looks like one, in a named colour space",
         Fixture{"<< /Font << /F1 4 0 R >> >>", "5 0 R",
                 "BT /F1 10 Tf 50 700 Td (a \\( BI /W 2 /H 2 ID) Tj ET "
                 "BI /W 46340 /H 46340 /CS /CS0 /BPC 8 ID\n\x01\x02\nEI", {}, false},
         "page 2 decodes more than 32 MB of content"},
        {"a million ranges in a character map", bfranges(1'000'000),
         "the fonts of page 2 map more than 16777216 character codes"},
        {"one stream named 300 times", repeated_stream(300), "page 2 decodes more than 32 MB of content"},
        {"one stream of words named 300 times", repeated_stream(300, true), "page 2 shows more than 4000000 characters"},
        {"five million characters", many_characters(5000), "page 2 shows more than 4000000 characters"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_bytes(dir / "in.pdf", build(c.fixture));
        const auto outcome = convert_bounded(dir / "in.pdf", dir / "out.txt");
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.result, "failed: Error extracting text: PDF error: " + c.message);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    }
}

// Below the budgets the same kinds of file convert as before: every form drawn, the words
// after an inline image read, the ranges of a map applied.
TEST(TextBudget, WorkWithinTheBudgetsGivesTheWholeText) {
    struct Case {
        const char* name;
        Fixture fixture;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"1,111 forms", fan_out(4, 10), "first\n\n" + repeated("leaf", 1000)},
        {"a small inline image in a form", inline_image_in_form(8), "first\n\nbefore\n\nimageimageimage\n\nafter"},
        {"a hundred ranges in a character map", bfranges(100), "first\n\nAB"},
        {"one stream named once", repeated_stream(1), "first\n\nx"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_bytes(dir / "in.pdf", build(c.fixture));
        const auto outcome = convert_bounded(dir / "in.pdf", dir / "out.txt");
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.result, "text: " + c.text);
    }
}

// Pages that each stay within their budget still add up: a stream of 8 MB shared by 100 pages
// of a small file passes the document's budget part way.
TEST(TextBudget, TheDocumentHasABudgetOfItsOwn) {
    std::string kids;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                       test::stream_body(test::deflate(std::string(8 << 20, ' ')),
                                                         "/Filter /FlateDecode")};
    for (int p = 0; p < 100; ++p) {
        kids += fmt::format("{} 0 R ", bodies.size() + 1);
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 100 >>";
    test::TempDir dir;
    test::write_bytes(dir / "in.pdf", test::hand_pdf(bodies));
    const auto outcome = convert_bounded(dir / "in.pdf", dir / "out.txt");
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.result,
              "failed: Error extracting text: PDF error: the document decodes more than 256 MB of content by page 33");
}

}  // namespace
}  // namespace trovik::pdf
