// RTF groups and OpenDocument elements nested a million deep, through Create's reading of
// text files: the words at the bottom reach the page, hidden ones do not.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/zip_fixtures.hpp"
#include "pdf/creator.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::formats {
namespace {

using namespace trovik::test;

// One depth is used for both RTF groups and XML elements; every word check below depends on the
// readers getting through all of the levels.
constexpr std::size_t depth = 1'000'000;

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    // Reserves the full size once, so the million appends do not reallocate.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(DeepGroups, AMillionLevelsReachTheCreatedPage) {
    TempDir dir;
    // "deepest" sits inside a million groups. "hidden" sits inside a million more, all under a
    // group marked with \* as skippable. "words" follows at the top level.
    write_bytes(dir / "deep.rtf", "{\\rtf1 " + std::string(depth, '{') + "deepest" + std::string(depth, '}') +
                                      "{\\*\\skipped " + std::string(depth, '{') + "hidden" +
                                      std::string(depth, '}') + "} words}");
    // The same layout in ODF: spans wrap "deepest", and an office:annotation wraps the nested
    // elements around "hidden".
    const std::string xml = "<office:document-content><office:body><office:text><text:p>" +
                            repeated("<text:span>", depth) + "deepest" + repeated("</text:span>", depth) +
                            "<office:annotation>" + repeated("<a>", depth) + "hidden" + repeated("</a>", depth) +
                            "</office:annotation> words</text:p></office:text></office:body></office:document-content>";
    write_zip(dir / "deep.odt",
              {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", xml}}, "deflate");
    // Unclosed groups and elements, a million of them, end with the file.
    write_bytes(dir / "open.rtf", "{\\rtf1 " + std::string(depth, '{') + "deepest words");
    // This package has neither a mimetype entry nor a document root, only a bare paragraph that is
    // never closed.
    write_zip(dir / "open.odt", {{"content.xml", "<text:p>" + repeated("<text:span>", depth) + "deepest words"}},
              "deflate");

    for (const char* name : {"deep.rtf", "deep.odt", "open.rtf", "open.odt"}) {
        SCOPED_TRACE(name);
        const std::vector<std::filesystem::path> inputs{dir / name};
        std::vector<pdf::PassedOver> passed_over;
        // passed_over collects the inputs that Create skipped. It must stay empty, meaning each of
        // these inputs was read as text.
        auto made = pdf::create_pdf(inputs, dir / "out.pdf", &passed_over);
        ASSERT_TRUE(made) << made.error();
        EXPECT_TRUE(passed_over.empty());
        std::string why;
        // qpdf_check puts its reason into why when the structure check fails.
        EXPECT_TRUE(qpdf_check(dir / "out.pdf", &why)) << why;
        const std::string text = poppler_text(dir / "out.pdf");
        EXPECT_NE(text.find("deepest"), std::string::npos) << text;
        EXPECT_NE(text.find("words"), std::string::npos) << text;
        // Any hidden text reaching the page would show that a skipped group or annotation was
        // drawn.
        EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace trovik::formats
