/*
 * Checks that odf_to_text turns OpenDocument content XML into plain text. Paragraphs, headings and
 * list items each end with a line feed. Entities are decoded; markup, comments and annotations are
 * left out. Cut-off input and nesting a million levels deep are also covered.
 */
#include "formats/odf_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trovik::formats {
namespace {

TEST(OdfText, ParagraphsHeadingsAndListItemsStandOnTheirOwnLines) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content xmlns:office=\"o\" xmlns:text=\"t\">"
        "<office:automatic-styles><style:style style:name=\"P1\"><style:text-properties fo:font-name=\"Liberation\"/>"
        "</style:style></office:automatic-styles>\n  <office:body>\n    <office:text>\n"
        "<text:h text:outline-level=\"1\">Title &amp; more</text:h>\n"
        "<text:p text:style-name=\"a>b\">Tom&apos;s &lt;list&gt; &#233;&#x20AC; &bogus; &#xZZ;</text:p>"
        "<text:list><text:list-item><text:p>one</text:p></text:list-item><text:list-item><text:p>two"
        "<text:s text:c=\"1000000000\"/>words<text:tab/>tab<text:line-break/>broken</text:p></text:list-item>"
        "</text:list><text:p/><text:p>note<text:note><text:note-body><text:p>inner</text:p></text:note-body>"
        "</text:note> after</text:p><!-- <text:p>comment</text:p> -->"
        "<text:p>a<office:annotation><text:p>remark</text:p></office:annotation>b</text:p>"
        "<text:p>x\n y<![CDATA[<raw>]]></text:p>"
        "</office:text></office:body></office:document-content>";
    // Unknown and malformed entities stay as written, and text:s with a billion count gives a
    // single blank. A raw newline becomes a blank next to the space that follows it. Note text
    // stands on its own line inside its paragraph. The empty text:p gives an empty line, and CDATA
    // is kept raw.
    EXPECT_EQ(odf_to_text(xml),
              "Title & more\nTom's <list> \xC3\xA9\xE2\x82\xAC &bogus; &#xZZ;\none\ntwo words\ttab\nbroken\n\nnote\n"
              "inner\n after\nab\nx  y<raw>\n");
    EXPECT_EQ(odf_to_text(""), "");
    // A paragraph left open still gives its text, but with no line feed.
    EXPECT_EQ(odf_to_text("<text:p>cut"), "cut");
    // A tag whose attribute never closes gives nothing.
    EXPECT_EQ(odf_to_text("<text:p a=\"never closed"), "");
}

TEST(OdfText, AMillionNestedElementsAreRead) {
    const std::size_t depth = 1'000'000;
    std::string xml = "<text:p>";
    for (std::size_t k = 0; k < depth; ++k) xml += "<s>";
    xml += "deep";
    for (std::size_t k = 0; k < depth; ++k) xml += "</s>";
    xml += "<office:annotation>";
    for (std::size_t k = 0; k < depth; ++k) xml += "<a>";
    xml += "hidden";
    for (std::size_t k = 0; k < depth; ++k) xml += "</a>";
    xml += "</office:annotation> end</text:p>";
    // Only one line feed for the whole paragraph: nothing inside the annotation counts, however
    // deep it goes.
    EXPECT_EQ(odf_to_text(xml), "deep end\n");
}

}  // namespace
}  // namespace trovik::formats
