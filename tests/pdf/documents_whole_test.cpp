// Merge and split keep what links, bookmarks and forms point at inside the document they
// belong to, and write page trees that tell the truth.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "pdf/destinations.hpp"
#include "pdf/merger.hpp"
#include "pdf/model/document.hpp"
#include "pdf/ops_fixtures.hpp"
#include "pdf/reorder.hpp"
#include "pdf/splitter.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "text/text.hpp"

namespace trovik::pdf {
namespace {

using namespace trovik::test;
using Ranges = std::vector<PageRange>;

// A tagged book as word processors and TeX write one: a bookmark per page ("Chapter k", by
// the named destination "page.k"; Chapter 1 holds "Section 1.1", which goes straight to page
// 2), a link on every page to the next page's name, a text field "field{k}" on every page,
// and a structure element per page carrying a long alternate text, which its page's bookmark
// names as its structure element (/SE).
std::string book_pdf(int pages) {
    std::vector<NumberedObject> objects;
    auto page_id = [](int k) { return 10 + 6 * (k - 1); };
    std::string kids, items, dests, fields, elements, nums;
    for (int k = 1; k <= pages; ++k) {
        const int p = page_id(k);
        kids += fmt::format("{} 0 R ", p);
        dests += fmt::format("(page.{}) [{} 0 R /XYZ 0 400 null] ", k, p);
        fields += fmt::format("{} 0 R ", p + 3);
        elements += fmt::format("{} 0 R ", p + 4);
        nums += fmt::format("{} [{} 0 R] ", k - 1, p + 4);
        objects.push_back({static_cast<std::uint32_t>(p), 0,
                           fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << "
                                       "/F1 7 0 R >> >> /Contents {} 0 R /Annots [{} 0 R {} 0 R] /StructParents {} >>",
                                       p + 1, p + 3, p + 5, k - 1)});
        objects.push_back({static_cast<std::uint32_t>(p + 1), 0,
                           stream_body(fmt::format("/P << /MCID 0 >> BDC BT /F1 18 Tf 20 300 Td (Page {}) Tj ET EMC", k))});
        std::string item = fmt::format("<< /Title (Chapter {}) /Parent 3 0 R /Dest (page.{}) /SE {} 0 R", k, k, p + 4);
        if (k > 1) item += fmt::format(" /Prev {} 0 R", page_id(k - 1) + 2);
        if (k < pages) item += fmt::format(" /Next {} 0 R", page_id(k + 1) + 2);
        if (k == 1 && pages > 1) item += " /First 8 0 R /Last 8 0 R /Count 1";
        objects.push_back({static_cast<std::uint32_t>(p + 2), 0, item + " >>"});
        objects.push_back({static_cast<std::uint32_t>(p + 3), 0,
                           fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field{}) /V (value {}) "
                                       "/Rect [20 20 200 40] /P {} 0 R /F 4 >>",
                                       k, k, p)});
        objects.push_back({static_cast<std::uint32_t>(p + 4), 0,
                           fmt::format("<< /Type /StructElem /S /P /P 5 0 R /Pg {} 0 R /K 0 /Alt ({}) >>", p,
                                       std::string(4000, 'a' + static_cast<char>(k % 26)))});
        objects.push_back({static_cast<std::uint32_t>(p + 5), 0,
                           fmt::format("<< /Type /Annot /Subtype /Link /Rect [20 350 200 380] /Border [0 0 0] "
                                       "/A << /S /GoTo /D (page.{}) >> >>",
                                       k + 1)});
    }
    objects.push_back({1, 0,
                       fmt::format("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /Names << /Dests 4 0 R >> "
                                   "/AcroForm << /Fields [{}] /DA (/Helv 0 Tf 0 g) >> /StructTreeRoot 5 0 R "
                                   "/MarkInfo << /Marked true >> >>",
                                   fields)});
    objects.push_back({2, 0, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages)});
    objects.push_back({3, 0,
                       fmt::format("<< /Type /Outlines /First 12 0 R /Last {} 0 R /Count {} >>",
                                   page_id(pages) + 2, pages + (pages > 1 ? 1 : 0))});
    objects.push_back({4, 0, "<< /Kids [6 0 R] >>"});
    objects.push_back({5, 0,
                       fmt::format("<< /Type /StructTreeRoot /K [{}] /ParentTree << /Nums [{}] >> >>", elements,
                                   nums)});
    objects.push_back({6, 0, fmt::format("<< /Names [{}] >>", dests)});
    objects.push_back({7, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    if (pages > 1) {
        objects.push_back({8, 0, "<< /Title (Section 1.1) /Parent 12 0 R /Dest [16 0 R /Fit] /SE 20 0 R >>"});
    }
    std::sort(objects.begin(), objects.end(),
              [](const NumberedObject& a, const NumberedObject& b) { return a.number < b.number; });
    return pdf_with_objects(objects, "/Root 1 0 R");
}

const Dictionary& catalog(const Document& document) { return *catalog_of(document); }

// Titles of the outline, depth first, each with the page index it leads to (-1: none).
std::vector<std::pair<std::string, int>> outline_of(const Document& document) {
    std::vector<std::pair<std::string, int>> found;
    const Object* root = catalog(document).get("Outlines");
    if (root == nullptr) return found;
    const auto pages = document.page_map();
    const NamedDestinations names = named_destinations(document);
    std::vector<const Object*> pending;
    if (const Object* first = document.resolve_dictionary(*root)->get("First")) pending.push_back(first);
    while (!pending.empty()) {
        const Dictionary* item = document.resolve_dictionary(*pending.back());
        pending.pop_back();
        if (item == nullptr) continue;
        if (const Object* next = item->get("Next")) pending.push_back(next);
        if (const Object* child = item->get("First")) pending.push_back(child);
        int index = -1;
        if (auto page = item_page(document, *item, names)) {
            index = static_cast<int>(std::find(pages.begin(), pages.end(), *page) - pages.begin());
        }
        found.emplace_back(item->get("Title")->as_string()->bytes, index);
    }
    return found;
}

nlohmann::json qpdf_json(const std::filesystem::path& pdf, const std::string& key) {
    auto result = run_command({"qpdf", "--json=2", "--json-key=" + key, pdf.string()});
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 3) << result.output;
    return nlohmann::json::parse(result.output);
}

// What pikepdf finds of a structure tree in the file: "{elements} {MarkInfo} {items with /SE}",
// counting every structure element or root stored, reachable or not.
std::string structure_left(const std::filesystem::path& pdf) {
    const auto result = run_command({"/usr/bin/python3", "-c", R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
elements = sum(1 for o in pdf.objects if isinstance(o, (pikepdf.Dictionary, pikepdf.Stream))
               and o.get('/Type') in (pikepdf.Name.StructElem, pikepdf.Name.StructTreeRoot))
items, pending = 0, [pdf.Root.Outlines.get('/First')] if '/Outlines' in pdf.Root else []
while pending:
    item = pending.pop()
    if item is None: continue
    items += '/SE' in item
    pending += [item.get('/Next'), item.get('/First')]
print(elements, '/MarkInfo' in pdf.Root, items)
)", pdf.string()});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return std::string(text::trim_ascii_space(result.output));
}

Strings field_names(const std::filesystem::path& pdf) {
    Strings names;
    const nlohmann::json json = qpdf_json(pdf, "acroform");
    for (const auto& field : json["acroform"]["fields"]) {
        names.push_back(field["fullname"].get<std::string>());
    }
    return names;
}

TEST(WholeDocuments, MergedReferencesToNothingNeverMeetAnotherFilesObjects) {
    TempDir dir;
    // Each file holds many spare objects, so that the other's numbers reach 99 and 50.
    std::vector<std::string> spare(120, "<< /Spare true >>");
    // Where the old numbering made the references meet: the padded first file's object 50,
    // and the object of the second file that became number 99.
    spare[44] = stream_body("BT /F1 18 Tf 20 50 Td (Intruder) Tj ET");
    spare[88] = stream_body("BT /F1 1 Tf 0 0 Td (Intruder) Tj ET",
                            "/Type /XObject /Subtype /Form /BBox [0 0 5 1] /Resources << /Font << /F1 3 0 R >> >>");
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // First file: its image 99 is missing. Second file: its Contents 50 is missing.
    std::vector<std::string> first{catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font,
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
                                   "/F1 3 0 R >> /XObject << /Im1 99 0 R >> >> /Contents 5 0 R >>",
                                   stream_body("q 20 0 0 20 0 0 cm /Im1 Do Q BT /F1 18 Tf 20 50 Td (First) Tj ET")};
    write_bytes(dir / "first.pdf", hand_pdf(first));
    std::vector<std::string> second{catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font,
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
                                    "/F1 3 0 R >> >> /Contents 50 0 R >>"};
    second.insert(second.end(), spare.begin(), spare.begin() + 40);
    second.erase(second.begin() + 49);  // object 50 is missing
    write_bytes(dir / "second.pdf", hand_pdf(second));
    // The first file padded with spares, so that object 50 of the merged numbering exists.
    std::vector<std::string> padded = first;
    padded.insert(padded.end(), spare.begin(), spare.end());
    write_bytes(dir / "padded.pdf", hand_pdf(padded));
    // An image-like object 99 in the second file's own numbering would have met page 1's Im1.
    std::vector<std::string> many = {catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font,
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
                                     "/F1 3 0 R >> >> /Contents 5 0 R >>",
                                     stream_body("BT /F1 18 Tf 20 50 Td (Second) Tj ET")};
    many.insert(many.end(), spare.begin(), spare.end());
    write_bytes(dir / "many.pdf", hand_pdf(many));

    const struct {
        Paths inputs;
        Strings texts;
    } cases[] = {
        {{dir / "first.pdf", dir / "many.pdf"}, {"First", "Second"}},
        {{dir / "padded.pdf", dir / "second.pdf"}, {"First", ""}},
    };
    for (const auto& c : cases) {
        auto out = dir / "merged.pdf";
        ASSERT_NO_FATAL_FAILURE(merge_and_check(c.inputs, out, c.texts));
        Document merged = load(out);
        const auto pages = merged.page_map();
        ASSERT_EQ(pages.size(), 2u);
        if (c.texts[1].empty()) continue;  // the padded file holds an object 99 of its own
        const Dictionary& page_1 = *merged.get(pages[0])->as_dictionary();
        const Dictionary* resources = merged.resolve_dictionary(*page_1.get("Resources"));
        const Dictionary* xobjects = merged.resolve_dictionary(*resources->get("XObject"));
        ASSERT_NE(xobjects, nullptr);
        EXPECT_TRUE(xobjects->get("Im1")->is_null());
    }
    // The appended page that pointed nowhere still shows nothing of the target's.
    EXPECT_EQ(page_texts(dir / "merged.pdf")[1], "");
}

TEST(WholeDocuments, LinksOfLaterFilesLeadIntoTheirOwnPages) {
    TempDir dir;
    write_bytes(dir / "book.pdf", book_pdf(3));
    auto out = dir / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(Paths{dir / "book.pdf", dir / "book.pdf"}, out));
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
    Document merged = load(out);
    const auto pages = merged.page_map();
    ASSERT_EQ(pages.size(), 6u);
    const NamedDestinations names = named_destinations(merged);
    // The link of page i (to the next page's name) leads to page i + 1 of the same copy; the
    // last page of the appended copy names a page its file does not have, so it leads nowhere.
    const std::vector<int> expected{1, 2, -1, 4, 5, -1};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Dictionary& page = *merged.get(pages[i])->as_dictionary();
        const Array& annots = *merged.resolve(*page.get("Annots"))->as_array();
        const Dictionary& link = *merged.resolve_dictionary(annots[1]);
        int index = -1;
        if (auto target = item_page(merged, link, names)) {
            index = static_cast<int>(std::find(pages.begin(), pages.end(), *target) - pages.begin());
        }
        EXPECT_EQ(index, expected[i]) << "page " << i + 1;
    }
}

TEST(WholeDocuments, FormFieldsOfLaterFilesJoinTheFormUnderNamesOfTheirOwn) {
    TempDir dir;
    write_bytes(dir / "book.pdf", book_pdf(2));
    write_bytes(dir / "plain.pdf", text_pdf({"No form"}));
    auto out = dir / "merged.pdf";
    ASSERT_TRUE(merge_pdfs(Paths{dir / "book.pdf", dir / "book.pdf", dir / "book.pdf"}, out));
    EXPECT_EQ(field_names(out),
              (Strings{"field1", "field2", "field1_2", "field2_2", "field1_3", "field2_3"}));
    // A target without a form takes the appended one.
    ASSERT_TRUE(merge_pdfs(Paths{dir / "plain.pdf", dir / "book.pdf"}, out));
    EXPECT_EQ(field_names(out), (Strings{"field1", "field2"}));
    std::string why;
    EXPECT_TRUE(qpdf_check(out, &why)) << why;
}

// A one-page form as pdfTeX writes one with hyperref: the form an object of its own with
// Helv and ZaDb as default resources, each widget its own field with its own appearance string.
std::string tex_form(const std::string& text) {
    return hand_pdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Contents 4 0 R /Resources 5 0 R /MediaBox [0 0 612 792] /Parent 2 0 R "
                     "/Annots [6 0 R 7 0 R] >>",
                     stream_body("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET"),
                     "<< /Font << /F1 10 0 R >> /ProcSet [/PDF /Text] >>",
                     "<< /Type /Annot /Subtype /Widget /F 4 /T (name) /FT /Tx /DA(/Helv 10 Tf 0 0 1 rg) "
                     "/Rect [72 600 300 620] /MK << /BC [0 0 0] >> >>",
                     "<< /Type /Annot /Subtype /Widget /F 4 /T (agree) /FT /Btn /DA(/ZaDb 0 Tf 0 g) "
                     "/Rect [72 560 86 574] /MK << /CA (4) >> /V /Off >>",
                     "<< /Type /Encoding /Differences [24 /breve /caron /circumflex] >>",
                     "<< /Fields [6 0 R 7 0 R] /DR << /Font << /ZaDb 11 0 R /Helv 12 0 R >> >> "
                     "/DA (/Helv 0 Tf 0 g ) /NeedAppearances true >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                     "<< /Type /Font /Subtype /Type1 /Name /ZaDb /BaseFont /ZapfDingbats >>",
                     "<< /Type /Font /Subtype /Type1 /Name /Helv /BaseFont /Helvetica /Encoding 8 0 R >>"});
}

// A one-page form as LibreOffice writes one: the form direct in the catalog, fonts F3 and F5 as
// default resources, no form-wide appearance string, resources and media box on the page-tree
// root, and a text field whose widget is a kid of its own.
std::string office_form(const std::string& text, const std::string& f3, const std::string& f5) {
    return hand_pdf({"<< /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /XYZ null null 0] /Lang (en-US) "
                     "/AcroForm << /Fields [6 0 R 7 0 R] /DR << /Font << /F3 8 0 R /F5 9 0 R >> >> "
                     "/NeedAppearances true >> >>",
                     "<< /Type /Pages /Resources 5 0 R /MediaBox [0 0 595.304 841.89] /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [6 0 R 11 0 R] >>",
                     stream_body("BT /F1 12 Tf 72 760 Td (" + text + ") Tj ET"),
                     "<< /Font << /F1 10 0 R >> /ProcSet [/PDF /Text] >>",
                     "<< /Type /Annot /Subtype /Widget /F 4 /Rect [72 700 300 720] /FT /Tx /P 3 0 R "
                     "/T (Text Box 1) /TU (Text Box 1) /DA (/F3 12 Tf 0 0 0 rg) /V () >>",
                     "<< /FT /Tx /T (Text Box 2) /Kids [11 0 R] /DA (0 0 0 rg /F5 10 Tf) >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /" + f3 + " /Encoding /WinAnsiEncoding >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /" + f5 + " /Encoding /WinAnsiEncoding >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                     "<< /Type /Annot /Subtype /Widget /F 4 /Rect [72 660 300 680] /P 3 0 R /Parent 7 0 R "
                     "/DA (/F5 10 Tf 0 0 0 rg) >>"});
}

// pikepdf's view of every widget of the form: "{full field name}: {base font}" of the font its
// appearance string (its own, inherited from a parent field or the form's) names in the form's
// default resources, "missing" where there is none of that name.
Strings widget_fonts(const std::filesystem::path& pdf) {
    const auto result = run_command({"/usr/bin/python3", "-c", R"(
import re, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
form = pdf.Root.AcroForm
fonts = form.DR.Font
def walk(field, prefix, da):
    name = prefix + ('.' if prefix and '/T' in field else '') + str(field.get('/T', ''))
    da = str(field.get('/DA', da))
    if '/Kids' in field:
        for kid in field.Kids: walk(kid, name, da)
        return
    used = re.search(r'/([^\s/\[\]()<>{}%]+)\s+[-+.\d]+\s+Tf', da).group(1)
    print(name + ': ' + (str(fonts[pikepdf.Name('/' + used)].BaseFont)[1:] if pikepdf.Name('/' + used) in fonts else 'missing'))
for field in form.Fields: walk(field, '', str(form.get('/DA', '')))
)", pdf.string()});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    Strings lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(WholeDocuments, MergedFormsKeepTheFontsEveryFieldNames) {
    TempDir dir;
    write_bytes(dir / "tex.pdf", tex_form("TeX form"));
    write_bytes(dir / "office.pdf", office_form("Office form", "Helvetica", "Times-Roman"));
    write_bytes(dir / "office-2.pdf", office_form("Second office form", "Courier", "Times-Bold"));
    const Strings tex{"name: Helvetica", "agree: ZapfDingbats"};
    const struct {
        Paths inputs;
        Strings fonts;
        Strings texts;
    } cases[] = {
        {{dir / "tex.pdf", dir / "office.pdf"},
         {"name: Helvetica", "agree: ZapfDingbats", "Text Box 1: Helvetica", "Text Box 2: Times-Roman"},
         {"TeX form", "Office form"}},
        // The target has no form-wide appearance string: it takes the appended form's.
        {{dir / "office.pdf", dir / "tex.pdf"},
         {"Text Box 1: Helvetica", "Text Box 2: Times-Roman", "name: Helvetica", "agree: ZapfDingbats"},
         {"Office form", "TeX form"}},
        // F3 and F5 are taken: the second file's fonts and the fields naming them are renamed.
        {{dir / "office.pdf", dir / "office-2.pdf", dir / "tex.pdf"},
         {"Text Box 1: Helvetica", "Text Box 2: Times-Roman", "Text Box 1_2: Courier", "Text Box 2_2: Times-Bold",
          "name: Helvetica", "agree: ZapfDingbats"},
         {"Office form", "Second office form", "TeX form"}},
        // Helv and ZaDb are taken too, by equal fonts that are other objects.
        {{dir / "tex.pdf", dir / "tex.pdf"}, {"name: Helvetica", "agree: ZapfDingbats", "name_2: Helvetica",
                                              "agree_2: ZapfDingbats"}, {"TeX form", "TeX form"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs.back().filename().string());
        auto out = dir / "merged.pdf";
        ASSERT_NO_FATAL_FAILURE(merge_and_check(c.inputs, out, c.texts));
        EXPECT_EQ(widget_fonts(out), c.fonts);
        Document merged = load(out);
        const Dictionary& form = *merged.resolve_dictionary(*catalog(merged).get("AcroForm"));
        EXPECT_EQ(form.get("NeedAppearances")->as_bool(), true);
    }
    // What the renaming wrote: the names in the resources and the strings, nothing else changed.
    Document merged = load(dir / "merged.pdf");
    const Dictionary& form = *merged.resolve_dictionary(*catalog(merged).get("AcroForm"));
    Strings names;
    for (const auto& [key, value] : merged.resolve_dictionary(*form.get("DR"))->get("Font")->as_dictionary()->entries()) {
        names.push_back(std::string(key.view()));
    }
    EXPECT_EQ(names, (Strings{"Helv", "ZaDb", "Helv_2", "ZaDb_2"}));
    write_bytes(dir / "merged.pdf", "");
    ASSERT_TRUE(merge_pdfs(Paths{dir / "office.pdf", dir / "office-2.pdf"}, dir / "merged.pdf"));
    Strings appearances;
    const Document two = load(dir / "merged.pdf");
    for (const auto& [id, object] : two.objects()) {
        const Dictionary* dict = object.as_dictionary();
        if (const Object* da = dict == nullptr ? nullptr : dict->get("DA")) appearances.push_back(std::string(da->as_string()->bytes.view()));
    }
    EXPECT_EQ(appearances, (Strings{"/F3 12 Tf 0 0 0 rg", "0 0 0 rg /F5 10 Tf", "/F5 10 Tf 0 0 0 rg",
                                    "/F3_2 12 Tf 0 0 0 rg", "0 0 0 rg /F5_2 10 Tf", "/F5_2 10 Tf 0 0 0 rg"}));
}

TEST(WholeDocuments, SplitPartsKeepTheBookmarksDestinationsAndFieldsOfTheirOwnPages) {
    TempDir dir;
    write_bytes(dir / "book.pdf", book_pdf(4));
    auto parts = split_pdf(dir / "book.pdf", Ranges{{1, 1}, {2, 3}, {4, 4}, {1, 4}}, dir.path());
    ASSERT_TRUE(parts) << parts.error();
    using Outline = std::vector<std::pair<std::string, int>>;
    const struct {
        Outline outline;
        Strings dests;
        Strings fields;
    } expected[] = {
        {{{"Chapter 1", 0}}, {"page.1"}, {"field1"}},
        // Chapter 1 leads elsewhere but holds Section 1.1: it stays as a heading.
        {{{"Chapter 1", -1}, {"Section 1.1", 0}, {"Chapter 2", 0}, {"Chapter 3", 1}},
         {"page.2", "page.3"},
         {"field2", "field3"}},
        {{{"Chapter 4", 0}}, {"page.4"}, {"field4"}},
        {{{"Chapter 1", 0}, {"Section 1.1", 1}, {"Chapter 2", 1}, {"Chapter 3", 2}, {"Chapter 4", 3}},
         {"page.1", "page.2", "page.3", "page.4"},
         {"field1", "field2", "field3", "field4"}},
    };
    const auto source_size = std::filesystem::file_size(dir / "book.pdf");
    for (std::size_t k = 0; k < parts->size(); ++k) {
        SCOPED_TRACE(k + 1);
        const auto& part = (*parts)[k];
        std::string why;
        EXPECT_TRUE(qpdf_check(part, &why)) << why;
        Document document = load(part);
        EXPECT_EQ(outline_of(document), expected[k].outline);
        Strings dests;
        for (const auto& [name, value] : named_destinations(document)) dests.push_back(name);
        std::sort(dests.begin(), dests.end());
        EXPECT_EQ(dests, expected[k].dests);
        EXPECT_EQ(field_names(part), expected[k].fields);
        EXPECT_EQ(catalog(document).get("StructTreeRoot"), nullptr);
        // Nothing of the dropped tree stays, nor the claim that the part is tagged.
        EXPECT_EQ(structure_left(part), "0 False 0");
        EXPECT_NE(poppler_text(part).find("Page"), std::string::npos);
        // The outline's Count is the number of items shown.
        const Dictionary& outlines = *document.resolve_dictionary(*catalog(document).get("Outlines"));
        EXPECT_EQ(outlines.get("Count")->as_integer(), static_cast<std::int64_t>(expected[k].outline.size()));
        if (k < 3) {
            EXPECT_LT(std::filesystem::file_size(part), source_size / 2);
        }
    }
}

TEST(WholeDocuments, TwinObjectNumbersAndLyingCountsGiveSoundFiles) {
    TempDir dir;
    // Objects 284 0 and 284 1 are both in use.
    write_bytes(dir / "twins.pdf",
                pdf_with_objects({{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, 0, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
                                  {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                                         "<< /F1 4 0 R >> >> /Contents 284 0 R >>"},
                                  {4, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                  {5, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                                         "<< /F1 4 0 R >> >> /Contents 284 1 R >>"},
                                  {284, 0, stream_body("BT /F1 18 Tf 20 50 Td (Zero) Tj ET")},
                                  {284, 1, stream_body("BT /F1 18 Tf 20 50 Td (One) Tj ET")}},
                                 "/Root 1 0 R"));
    const std::uint64_t order[] = {2, 1};
    ASSERT_TRUE(reorder_pages(dir / "twins.pdf", order, dir / "reordered.pdf"));
    EXPECT_EQ(page_texts(dir / "reordered.pdf"), (Strings{"One", "Zero"}));
    ASSERT_TRUE(merge_pdfs(Paths{dir / "twins.pdf", dir / "twins.pdf"}, dir / "merged.pdf"));
    EXPECT_EQ(page_texts(dir / "merged.pdf"), (Strings{"Zero", "One", "Zero", "One"}));
    for (const char* name : {"reordered.pdf", "merged.pdf"}) {
        std::string why;
        EXPECT_TRUE(qpdf_check(dir / name, &why)) << name << ": " << why;
    }

    // A root that says 9 over one page: the part says 1, and poppler reads it.
    write_bytes(dir / "lying.pdf", hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [3 0 R] /Count 9 >>",
                                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"}));
    auto parts = split_pdf(dir / "lying.pdf", Ranges{{1, 1}}, dir.path());
    ASSERT_TRUE(parts) << parts.error();
    EXPECT_EQ(poppler_page_count(parts->front()), 1);
    EXPECT_EQ(load(parts->front()).get({2, 0})->as_dictionary()->get("Count")->as_integer(), 1);
}

// References to objects the file lacks, in a Kids array and in Contents arrays, are left out
// of every file written: a null there is an error to qpdf and poppler loses the pages.
TEST(WholeDocuments, KidsAndContentsThatLeadNowhereAreLeftOut) {
    TempDir dir;
    write_bytes(dir / "dangling.pdf",
                hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] /Count 3 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 7 0 R >> "
                          ">> /Contents [5 0 R 10 0 R 6 0 R] >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 7 0 R >> "
                          ">> /Contents [11 0 R 8 0 R] >>",
                          stream_body("BT /F1 24 Tf 20 150 Td (Dangling) Tj ET"),
                          stream_body("BT /F1 24 Tf 20 100 Td (kids) Tj ET"),
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                          stream_body("BT /F1 24 Tf 20 150 Td (Second) Tj ET")}));
    auto parts = split_pdf(dir / "dangling.pdf", Ranges{{1, 2}, {2, 2}}, dir.path());
    ASSERT_TRUE(parts) << parts.error();
    const std::uint64_t order[] = {2, 1};
    ASSERT_TRUE(reorder_pages(dir / "dangling.pdf", order, dir / "reordered.pdf"));
    ASSERT_TRUE(merge_pdfs(Paths{dir / "dangling.pdf", dir / "dangling.pdf"}, dir / "merged.pdf"));
    const struct {
        std::filesystem::path file;
        Strings texts;
    } cases[] = {
        {(*parts)[0], {"Dangling\nkids", "Second"}},
        {(*parts)[1], {"Second"}},
        {dir / "reordered.pdf", {"Second", "Dangling\nkids"}},
        {dir / "merged.pdf", {"Dangling\nkids", "Second", "Dangling\nkids", "Second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        std::string why;
        EXPECT_TRUE(qpdf_check(c.file, &why)) << why;
        EXPECT_EQ(page_texts(c.file), c.texts);
        EXPECT_EQ(read_bytes(c.file).find("null"), std::string::npos);
    }
    EXPECT_EQ(object_text((*parts)[1], 4),
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 7 0 R >> >> "
              "/Contents [8 0 R] >>");
}

TEST(WholeDocuments, OnePagePartsOfALargeFileHoldOnlyTheirOwnObjects) {
    TempDir dir;
    make_numbered_pdf(dir / "big.pdf", 300);
    Ranges ranges;
    for (std::uint64_t page = 1; page <= 300; page += 299) ranges.push_back({page, page});
    auto parts = split_pdf(dir / "big.pdf", ranges, dir.path());
    ASSERT_TRUE(parts) << parts.error();
    for (const auto& part : *parts) {
        std::string why;
        EXPECT_TRUE(qpdf_check(part, &why)) << why;
        // A few objects, numbered from 1: the table is as small as the part.
        Document document = load(part);
        EXPECT_LT(document.max_object_number(), 20u);
        EXPECT_EQ(document.max_object_number(), document.objects().size());
    }
}

}  // namespace
}  // namespace trovik::pdf
