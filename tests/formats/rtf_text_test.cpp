#include "formats/rtf_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trovik::formats {
namespace {

TEST(RtfText, DestinationsAreSkippedAndEscapesDecoded) {
    // As a word processor writes it: font and colour tables, a style sheet, document
    // information, a hyperlink field, escapes in the ANSI code page and \u with its fallback.
    const std::string letter =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fnil "
        "Arial;;}}\r\n{\\colortbl ;\\red0\\green0\\blue255;}\r\n{\\stylesheet{\\s0 Normal;}}"
        "{\\info{\\author Ann}}{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang7 Caf\\'e9 for 5 \\u8364? \\b bold\\b0\\par\r\n"
        "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org\"}}{\\fldrslt{\\ul\\cf1 the site}}}\\line next\\tab "
        "col \\{x\\} \\\\ end\\par\r\n}";
    EXPECT_EQ(rtf_to_text(letter), "Caf\xC3\xA9 for 5 \xE2\x82\xAC bold\nthe site\nnext\tcol {x} \\ end\n");

    const std::pair<std::string, std::string> cases[] = {
        // The code page the document names, here Cyrillic and Central European.
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"{\\rtf1\\ansi\\ansicpg1250 \\'9f\\'f3\\'b3w}", "\xC5\xBA\xC3\xB3\xC5\x82w"},
        // \uc2 skips two fallback characters, an escape counts as one; negative values are
        // UTF-16 units, surrogate pairs join.
        {"{\\uc2\\u1055\\'3f\\'3fa}{\\u-3971?}{\\u-10179?\\u-8704?}", "\xD0\x9F" "a\xEF\x81\xBD\xF0\x9F\x98\x80"},
        // Unknown words vanish, \~ is a no-break space, \- an optional hyphen.
        {"{\\rtf1 a\\~b\\-c \\unknownword99 d}", "a\xC2\xA0" "bc d"},
        // \bin data is passed over, never past the end.
        {"{\\rtf1 x\\bin3 {}}y}", "xy"},
        {"{\\rtf1 x\\bin999999", "x"},
        // Unbalanced input and plain text still give their text.
        {"}}plain {words", "plain words"},
        {"", ""},
        {"\\", ""},
    };
    for (const auto& [rtf, text] : cases) EXPECT_EQ(rtf_to_text(rtf), text) << rtf;
}

TEST(RtfText, AMillionNestedGroupsAreRead) {
    const std::size_t depth = 1'000'000;
    std::string rtf = "{\\rtf1 ";
    rtf += std::string(depth, '{') + "deep" + std::string(depth, '}');
    rtf += "{\\*\\skipped " + std::string(depth, '{') + "hidden" + std::string(depth, '}') + "} end}";
    EXPECT_EQ(rtf_to_text(rtf), "deep end");
}

}  // namespace
}  // namespace trovik::formats
