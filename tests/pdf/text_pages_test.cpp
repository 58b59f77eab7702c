// Text pages as a reader sees them: the text read back, the fonts embedded, the lines inside
// the page.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "pdf/creator.hpp"
#include "pdf/model/document.hpp"
#include "pdf/ops_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;

// pdffonts' rows: name without its subset tag, encoding, embedded, subset, ToUnicode.
Strings font_rows(const std::filesystem::path& pdf) {
    // pdffonts prints a header row starting "name", a dashed rule, then one row per font. Each
    // font row is split on whitespace. The name and type columns can hold spaces, so only the
    // first token is taken from the front and the four fixed columns are counted from the back.
    const auto listed = run_command({"pdffonts", pdf.string()});
    Strings rows;
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("name") || line.starts_with("---")) continue;
        std::istringstream fields(line);
        Strings tokens;
        for (std::string token; fields >> token;) tokens.push_back(token);
        // The object number and generation, or "[none]" for a font without an object.
        tokens.resize(tokens.size() - (tokens.back() == "[none]" ? 1 : 2));
        const std::size_t n = tokens.size();
        // Rows too short to hold a name and four columns are dropped.
        if (n < 5) continue;
        const std::string& name = tokens[0];
        // A subset font's name carries a tag ending in '+'. When there is no '+', find returns
        // npos and npos + 1 wraps to 0, so the whole name is kept.
        rows.push_back(fmt::format("{} {} {} {} {}", name.substr(name.find('+') + 1), tokens[n - 4], tokens[n - 3],
                                   tokens[n - 2], tokens[n - 1]));
    }
    return rows;
}

// The right edge of every word poppler finds.
std::vector<double> word_right_edges(const std::filesystem::path& pdf) {
    // With -bbox and "-" as output, pdftotext writes HTML to stdout with one element per word
    // carrying its box. Only the xMax attributes are read here.
    const auto boxes = run_command({"pdftotext", "-bbox", pdf.string(), "-"});
    std::vector<double> edges;
    for (std::size_t at = boxes.output.find("xMax=\""); at != std::string::npos;
         at = boxes.output.find("xMax=\"", at + 1)) {
        // The offset 6 skips the six characters of xMax=" so stod starts at the number; stod stops
        // at the closing quote.
        edges.push_back(std::stod(boxes.output.substr(at + 6)));
    }
    return edges;
}

// TextPdf adds nothing to OutputFolderTest; it only gives these tests their own suite name.
class TextPdf : public OutputFolderTest {};

TEST_F(TextPdf, EveryLanguageReadsBackAsWritten) {
    const std::string german = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 \xE2\x80\x9EStra\xC3\x9F" "e\xE2\x80\x9C 5 \xE2\x82\xAC";
    const std::string french = "\xC3\x80 bient\xC3\xB4t, \xC3\xA7" "a va? \xC5\x92uvre na\xC3\xAFve";
    const std::string polish = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
    const std::string russian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0";
    // The first file starts with a UTF-8 byte order mark and ends with a newline, and its expected
    // page text has neither, so both are dropped. The last file's inner newline is kept, and its
    // two paragraphs stay on one page.
    const Paths inputs = {file("de.txt", "\xEF\xBB\xBF" + german + "\n"), file("fr.txt", french),
                          file("pl.txt", polish), file("ru.txt", russian + "\n" + german)};
    ASSERT_TRUE(create_pdf(inputs, out));
    std::string why;
    // qpdf_check fills `why` when the file fails the structural check, and the assertion prints
    // it.
    ASSERT_TRUE(qpdf_check(out, &why)) << why;
    EXPECT_EQ(page_texts(out), (Strings{german, french, polish, russian + "\n" + german}));

    // WinAnsi texts keep the standard Helvetica; Polish and Russian embed a subset with a
    // ToUnicode map; each file's font is shared by its pages.
    EXPECT_EQ(font_rows(out), (Strings{"Helvetica WinAnsi no no no", "Helvetica WinAnsi no no no",
                                       "LiberationSans Identity-H yes yes yes", "LiberationSans Identity-H yes yes yes"}));
    const Document document = *Document::load(out);
    // The expected prefix ends in '<', so this page's text must be drawn as a hex string in font
    // F1 at 12 points, not as a literal string.
    const std::string polish_page = document.page_content(document.page_map()[2]);
    EXPECT_TRUE(polish_page.starts_with("BT /F1 12 Tf 50 800 Td <")) << polish_page;
}

TEST_F(TextPdf, ACharacterNoFontHasIsOneReplacementMark) {
    // Armenian comes from the wider face; a CJK ideograph and a control character from none.
    ASSERT_TRUE(create_pdf(Paths{file("mixed.txt", "abc \xD4\xB1 \xE6\x97\xA5\x01 end")}, out));
    // Two characters have no font, so two replacement marks stand where they were, and only the
    // Latin and Armenian letters read back as written.
    EXPECT_EQ(page_texts(out), Strings{"abc \xD4\xB1 \xEF\xBF\xBD\xEF\xBF\xBD end"});
    // Two embedded subset fonts are expected, in the order their characters are first needed.
    EXPECT_EQ(font_rows(out),
              (Strings{"LiberationSans Identity-H yes yes yes", "DejaVuSans Identity-H yes yes yes"}));
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
}

TEST_F(TextPdf, LinesEndBeforeTheRightMargin) {
    const std::string capitals(84, 'W');
    const std::string digits(90, '0');
    const std::string address = "Hauptstra\xC3\x9F" "e 123, 50667 K\xC3\xB6ln, Nordrhein-Westfalen, Deutschland, "
                                "Postfach 4711, Telefon 0221 123456";
    const std::string russian_words = [] {
        std::string words;
        for (int k = 0; k < 30; ++k) words += "\xD0\xA8\xD0\xB8\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8\xD0\xB9 ";
        return words;
    }();
    const Paths inputs = {file("a.txt", capitals + "\n" + digits + "\n" + address + "\n" + std::string(300, 'm')),
                          file("b.txt", russian_words)};
    ASSERT_TRUE(create_pdf(inputs, out));
    const std::vector<double> edges = word_right_edges(out);
    ASSERT_FALSE(edges.empty());
    // Every word poppler finds must end at or before x = 545.
    for (double edge : edges) EXPECT_LE(edge, 545.0);

    // The wide word breaks where the next letter would pass the margin: 43 of 944/1000 x 12.
    const Strings texts = page_texts(out);
    ASSERT_EQ(texts.size(), 2u);
    std::istringstream lines(texts[0]);
    std::string first;
    std::getline(lines, first);
    // Each W takes 11.328 points, so 43 take 487.1 and a 44th would make 498.4. The width
    // available to a line lies between these two.
    EXPECT_EQ(first, std::string(43, 'W'));
    // Joining the page without its newlines shows that wrapping only adds breaks. The 84 capitals
    // and 90 digits stay in order, and the 300-letter run, too wide for one line, is split but not
    // lost.
    std::string joined;
    for (char c : texts[0]) {
        if (c != '\n') joined += c;
    }
    EXPECT_NE(joined.find(capitals + digits), std::string::npos);
    EXPECT_NE(joined.find(std::string(300, 'm')), std::string::npos);
}

TEST_F(TextPdf, RtfAndOdtFilesShowTheirText) {
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}}{\\colortbl ;\\red0\\green0"
        "\\blue0;}{\\*\\generator Riched20 10.0;}\\uc1\\pard\\f0\\fs22 Caf\\'e9 \\u8364? 5\\par "
        "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org\"}}{\\fldrslt{the link}}}\\par "
        "\\u1055?\\u1088?\\u1080?\\par}";
    // The ODT is written by odfpy, as an office program's library writes it.
    const std::string script = R"(
import sys
from odf.opendocument import OpenDocumentText
from odf.text import H, P, List, ListItem, S, Tab, LineBreak
doc = OpenDocumentText()
doc.text.addElement(H(outlinelevel=1, text="Überschrift & mehr"))
p = P(text="Tom's <Liste>")
p.addElement(S(c=3))
p.addText("Zażółć")
p.addElement(Tab())
p.addText("Привет")
p.addElement(LineBreak())
p.addText("neue Zeile")
doc.text.addElement(p)
items = List()
for word in ("eins", "zwei"):
    item = ListItem()
    item.addElement(P(text=word))
    items.addElement(item)
doc.text.addElement(items)
doc.save(sys.argv[1])
)";
    // The script writes the document to the path given as its first argument.
    const auto made = run_command({"/usr/bin/python3", "-c", script, (dir / "doc.odt").string()});
    // If the document cannot be made, the test stops and shows what python printed.
    ASSERT_EQ(made.exit_code, 0) << made.output;
    ASSERT_TRUE(create_pdf(Paths{file("letter.rtf", rtf), dir / "doc.odt"}, out));
    std::string why;
    ASSERT_TRUE(qpdf_check(out, &why)) << why;
    // In the document's page, '&' and '<' come through unescaped. The three-space element and the
    // tab each read back as one space, the line break starts a new line, and each list item has
    // its own line.
    EXPECT_EQ(page_texts(out),
              (Strings{"Caf\xC3\xA9 \xE2\x82\xAC 5\nthe link\n\xD0\x9F\xD1\x80\xD0\xB8",
                       "\xC3\x9C" "berschrift & mehr\nTom's <Liste> Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 "
                       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\nneue Zeile\neins\nzwei"}));
}

}  // namespace
}  // namespace trovik::pdf
