/*
 * Builds the real-world PDF fixtures on demand into one temporary folder kept for the whole test
 * process. Ghostscript turns PostScript programs into PDFs, qpdf, pdftocairo and img2pdf rewrite
 * or produce files, and hand-written or byte-edited copies stand for damaged and updated files.
 * real_fixture checks that the producer is installed, then calls make once per name and caches the
 * result, while base_document is built once and shared by every fixture derived from it. Each
 * fixture carries the page sizes and words poppler should read, which words_of and in_order
 * compare against a tool's output, and cairo_partner gives a fixed two-page file to merge with.
 */
#include "realworld/real_fixtures.hpp"

#include <cairo.h>
#include <fmt/format.h>

#include <map>
#include <sstream>
#include <stdexcept>

#include "pdf/ops_fixtures.hpp"
#include "support/hand_pdf.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {

namespace {

// Function-local static, created on first use and kept until the process exits, so every fixture
// path stays valid for all later tests.
const TempDir& folder() {
    static TempDir dir;
    return dir;
}

// Exit status 127 is taken as the program being absent, the usual status for a command that cannot
// be run; any other status, failures included, counts as installed.
bool installed(const std::string& program) {
    return run_command({program, "--version"}).exit_code != 127;
}

// A throw here propagates out of make or a static initializer, so the fixture is never stored and
// a later call builds it again.
void run_or_throw(const std::vector<std::string>& argv) {
    auto result = run_command(argv);
    if (result.exit_code != 0) throw std::runtime_error(argv[0] + " failed: " + result.output);
}

// Three pages of three sizes in several fonts, with what a writer's export adds: document
// information, a link from page 1 to a named destination on page 3, and outline entries.
constexpr const char* document_ps = R"(%!PS
/reencode { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall
  /Encoding exch def currentdict end definefont pop } bind def
/TimesLatin1 ISOLatin1Encoding /Times-Roman reencode
[ /Title (Realworld sample) /Author (Trovik tests) /DOCINFO pdfmark
<< /PageSize [595 842] >> setpagedevice
/TimesLatin1 findfont 18 scalefont setfont
72 760 moveto (Alpha caf\351 first page) show
/Helvetica-Bold findfont 14 scalefont setfont
72 730 moveto (Bold heading words) show
/Times-Italic findfont 12 scalefont setfont
72 700 moveto (Italic line here) show
[ /Rect [70 690 300 720] /Border [0 0 1] /Dest /third /Subtype /Link /ANN pdfmark
[ /Title (Second page) /Page 2 /View [/XYZ 0 792 null] /OUT pdfmark
[ /Title (Third page) /Dest /third /OUT pdfmark
showpage
<< /PageSize [612 792] >> setpagedevice
/Courier findfont 12 scalefont setfont
72 700 moveto (Beta second page) show
/Helvetica findfont 12 scalefont setfont
72 680 moveto (Stra\373e it\047s) show
showpage
<< /PageSize [842 595] >> setpagedevice
[ /Dest /third /View [/XYZ 0 595 null] /DEST pdfmark
/Helvetica findfont 16 scalefont setfont
72 400 moveto (Gamma third page) show
showpage
)";

// One entry per page of document_ps, in order: the size as pdfinfo prints it in points, and the
// words in reading order.
const std::vector<ExpectedPage> document_pages = {
    {"595 x 842", {"Alpha", "café", "first", "page", "Bold", "heading", "words", "Italic", "line", "here"}},
    {"612 x 792", {"Beta", "second", "page", "Straße", "it’s"}},
    {"842 x 595", {"Gamma", "third", "page"}},
};

// One page in a composite font over DejaVu Sans: two-byte glyph ids (Identity-H), which
// ghostscript writes as a Type0 font with a CID TrueType descendant and no ToUnicode map.
constexpr const char* cid_ps = R"(%!PS
<< /PageSize [595 842] >> setpagedevice
/DejaVuIdentity /Identity-H [/DejaVuCID] composefont pop
/DejaVuIdentity findfont 16 scalefont setfont
72 760 moveto <002B0048004F004F005200030026002C0027> show
showpage
)";

// Writes the program next to its PDF in the shared folder, so the same name overwrites both files
// on a second call.
std::filesystem::path ghostscript(const std::string& name, const std::string& program,
                                  std::vector<std::string> options) {
    auto ps = folder() / (name + ".ps");
    auto pdf = folder() / (name + ".pdf");
    write_bytes(ps, program);
    // -dNOPAUSE and -dBATCH make gs run without prompting and exit after the input; the caller's
    // options go before the output and input so they apply to this conversion.
    std::vector<std::string> argv{"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-sOutputFile=" + pdf.string(), ps.string()});
    run_or_throw(argv);
    return pdf;
}

// Every fixture derived from this reads the very same file, and gs-pdf14-embedded returns it as
// is.
std::filesystem::path base_document() {
    static const auto path = ghostscript("gs-base", document_ps,
                                         {"-dCompatibilityLevel=1.4", "-dEmbedAllFonts=true",
                                          "-dSubsetFonts=true", "-dPDFSETTINGS=/prepress"});
    return path;
}

// The red component differs per call so the two pictures are not identical; the surface is freed
// before a failed write throws.
void write_png(const std::filesystem::path& path, int width, int height, double red) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, 0.5, 0.2);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
}

// rfind picks the newest startxref in a file with appended sections.
std::size_t last_startxref(const std::string& bytes) {
    auto at = bytes.rfind("startxref");
    if (at == std::string::npos) throw std::runtime_error("no startxref");
    // 9 skips the keyword itself; stoul skips the newline and stops at the next non-digit, so
    // "startxref\n1234\n%%EOF" gives 1234.
    return std::stoul(bytes.substr(at + 9));
}

// A three-page file with one update appended as an editor saves it: page 2 replaced by a
// version with new content, a new information dictionary, and a section pointing back with
// /Prev. Readers must show the updated page.
std::string incrementally_updated() {
    std::string base = text_pdf({"First original", "Second original", "Third original"}, 300, 400);
    // The new trailer's /Prev must name this offset so readers still find the objects the update
    // does not replace.
    const std::size_t previous = last_startxref(base);
    std::string out = base;
    std::vector<std::pair<int, std::size_t>> offsets;
    // Each offset is recorded before the object is written, as the new xref section must list
    // where each object starts.
    auto add = [&](int number, const std::string& body) {
        offsets.emplace_back(number, out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    };
    add(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 3 0 R >> >> "
           "/Contents 10 0 R >>");
    add(10, stream_body("BT /F1 18 Tf 20 50 Td (Second updated) Tj ET"));
    add(11, "<< /Title (Updated in place) /Producer (hand) >>");
    const std::size_t xref = out.size();
    // Three subsections: object 0 as the free-list head, object 6 alone, then objects 10 and 11;
    // each offset is padded to ten digits, as the fixed-width xref entries require.
    out += fmt::format("xref\n0 1\n0000000000 65535 f \n6 1\n{:010} 00000 n \n10 2\n{:010} 00000 n \n"
                       "{:010} 00000 n \n",
                       offsets[0].second, offsets[1].second, offsets[2].second);
    // /Size 12 counts object numbers 0 to 11; /Info points at the new dictionary.
    out += fmt::format("trailer\n<< /Size 12 /Root 1 0 R /Info 11 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                       previous, xref);
    return out;
}

// Pages that link to each other through annotations, a form field, outlines and named
// destinations: all of it points at page objects.
std::string linked_pages() {
    // The first page's link carries an explicit destination array, while the second page's link
    // names (back), which resolves only through the catalog's /Dests tree; the widget refers back
    // to its page through /P.
    return hand_pdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /AcroForm << /Fields [7 0 R] /NeedAppearances true "
        "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> /Names << /Dests 12 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 6 0 R /Annots [7 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 11 0 R /Annots [13 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        stream_body("BT /F1 16 Tf 40 400 Td (Form page one) Tj ET"),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Someone) /DA (/Helv 12 Tf 0 g) "
        "/Rect [40 300 240 330] /P 3 0 R /F 4 >>",
        "<< /Type /Annot /Subtype /Link /Rect [40 100 200 120] /Border [0 0 0] /Dest [4 0 R /XYZ 0 500 null] >>",
        "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
        "<< /Title (Second) /Parent 9 0 R /Dest [4 0 R /Fit] >>",
        stream_body("BT /F1 16 Tf 40 400 Td (Form page two) Tj ET"),
        "<< /Names [(back) [3 0 R /Fit]] >>",
        "<< /Type /Annot /Subtype /Link /Rect [40 100 200 120] /Border [0 0 0] /Dest (back) >>",
    });
}

// Only the words drawn by each page's content stream.
const std::vector<ExpectedPage> linked_expected = {
    {"400 x 500", {"Form", "page", "one"}},
    {"400 x 500", {"Form", "page", "two"}},
};

// Picks the fixture by exact name and throws invalid_argument for any other; each branch returns
// the name, the file and the pages poppler should read.
RealFixture make(const std::string& name) {
    auto at = [&](const std::string& file) { return folder() / file; };
    // Puts the tool first and the output last, so each argv lists only the arguments between; the
    // output always lands at the fixture's name with .pdf in the shared folder.
    auto derived = [&](const std::string& tool, std::vector<std::string> argv) {
        auto out = at(name + ".pdf");
        argv.push_back(out.string());
        argv.insert(argv.begin(), tool);
        auto result = run_command(argv);
        // qpdf's 3 means warnings only.
        if (result.exit_code != 0 && !(tool == "qpdf" && result.exit_code == 3)) {
            throw std::runtime_error(tool + " failed: " + result.output);
        }
        return out;
    };

    if (name == "gs-pdf13-standard-fonts") {
        // Standard fonts at 1.3, with none of the embedding options base_document uses.
        return {name, ghostscript(name, document_ps, {"-dCompatibilityLevel=1.3"}), document_pages};
    }
    if (name == "gs-pdf14-embedded") return {name, base_document(), document_pages};
    // The same settings as base_document at a higher compatibility level.
    if (name == "gs-pdf17-embedded" || name == "gs-pdf20-embedded") {
        std::string level = name == "gs-pdf17-embedded" ? "1.7" : "2.0";
        return {name,
                ghostscript(name, document_ps,
                            {"-dCompatibilityLevel=" + level, "-dEmbedAllFonts=true", "-dSubsetFonts=true",
                             "-dPDFSETTINGS=/prepress"}),
                document_pages};
    }
    if (name == "gs-cid-identity") {
        auto map = at("cidfmap");
        // Maps the DejaVuCID name that cid_ps composes its font from onto the font file at this
        // path.
        write_bytes(map, "/DejaVuCID << /FileType /TrueType /Path (/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf) "
                         "/SubfontID 0 /CSI [(Identity) 0] >> ;\n");
        auto path = ghostscript(name, cid_ps, {"-sCIDFMAP=" + map.string()});
        // No expected words and the fourth field false: without a ToUnicode map the text cannot be
        // read back.
        return {name, path, {{"595 x 842", {}}}, false};
    }
    if (name == "img2pdf-pictures") {
        write_png(at("wide.png"), 400, 200, 0.9);
        write_png(at("tall.png"), 150, 300, 0.1);
        // 96 pixels an inch when the picture says nothing: 400 px are 300 pt.
        auto path = derived("img2pdf", {at("wide.png").string(), at("tall.png").string(), "-o"});
        // The same 72/96 factor turns 400 x 200 px into 300 x 150 pt and 150 x 300 px into 112.5 x
        // 225 pt.
        return {name, path, {{"300 x 150", {}}, {"112.5 x 225", {}}}};
    }
    if (name == "pdftocairo-rewritten") {
        return {name, derived("pdftocairo", {"-pdf", base_document().string()}), document_pages};
    }
    if (name == "qpdf-linearized") {
        return {name, derived("qpdf", {"--linearize", base_document().string()}), document_pages};
    }
    if (name == "qpdf-qdf") {
        return {name, derived("qpdf", {"--qdf", base_document().string()}), document_pages};
    }
    if (name == "qpdf-object-streams") {
        return {name,
                derived("qpdf", {"--object-streams=generate", "--compress-streams=y", base_document().string()}),
                document_pages};
    }
    // The user password is empty so any reader opens the file; owner-secret only guards the
    // permissions.
    if (name == "qpdf-encrypted-aes256" || name == "qpdf-encrypted-rc4") {
        // Opened without a password, as most protected files people get are.
        std::vector<std::string> argv =
            name == "qpdf-encrypted-aes256"
                ? std::vector<std::string>{"--encrypt", "", "owner-secret", "256", "--print=none", "--modify=none", "--"}
                : std::vector<std::string>{"--allow-weak-crypto", "--encrypt", "", "owner-secret", "128",
                                           "--use-aes=n", "--"};
        argv.push_back(base_document().string());
        return {name, derived("qpdf", argv), document_pages};
    }
    if (name == "trailing-junk") {
        // Downloads padded with zeros or followed by a signature block.
        auto path = at(name + ".pdf");
        // 512 zero bytes and a text block after %%EOF; the pages must still read as the base
        // document's.
        write_bytes(path, read_bytes(base_document()) + std::string(512, '\0') + "\n-----BEGIN SIGNATURE-----\n");
        return {name, path, document_pages};
    }
    if (name == "qpdf-overlay-stamp") {
        // A stamp laid over every page: qpdf turns the stamp's page into a form XObject that
        // each page draws after its own content.
        auto stamp = ghostscript("stamp", R"(%!PS
<< /PageSize [595 842] >> setpagedevice
/Helvetica-Bold findfont 20 scalefont setfont
72 40 moveto (Stamped copy) show
showpage
)",
                                 {"-dEmbedAllFonts=true", "-dPDFSETTINGS=/prepress"});
        auto pages = document_pages;
        // The overlay draws after each page's own content, so the stamp's words come after the
        // page's words.
        for (auto& page : pages) page.words.insert(page.words.end(), {"Stamped", "copy"});
        RealFixture fixture{
            name, derived("qpdf", {base_document().string(), "--overlay", stamp.string(), "--repeat=1", "--"}),
            pages};
        // Lets a Word or Excel conversion that finds no text in the page content pass the check
        // for some text.
        fixture.text_in_page_content = false;
        return fixture;
    }
    if (name == "incremental-update") {
        auto path = at(name + ".pdf");
        write_bytes(path, incrementally_updated());
        // Page 2 expects the updated words, which only a reader following the newest xref section
        // shows.
        return {name, path,
                {{"300 x 400", {"First", "original"}}, {"300 x 400", {"Second", "updated"}},
                 {"300 x 400", {"Third", "original"}}}};
    }
    if (name == "broken-xref-offsets") {
        // A line slipped in after the header moves every object away from where the table
        // says it is: the reader has to rebuild the table by scanning.
        std::string bytes = read_bytes(base_document());
        auto line_end = bytes.find('\n');
        // The first line stays in place; every object after it sits further along by the inserted
        // line's length.
        bytes.insert(line_end + 1, "% a line an editor inserted, moving every object by its length\n");
        auto path = at(name + ".pdf");
        write_bytes(path, bytes);
        return {name, path, document_pages};
    }
    if (name == "broken-startxref") {
        std::string bytes = read_bytes(base_document());
        auto at_keyword = bytes.rfind("startxref");
        // find_first_of skips the newline after the keyword to reach the stored offset.
        auto number_start = bytes.find_first_of("0123456789", at_keyword);
        auto number_end = bytes.find_first_not_of("0123456789", number_start);
        // Replaces the offset with 17, whatever it was, leaving the rest of the file untouched.
        bytes.replace(number_start, number_end - number_start, "17");
        auto path = at(name + ".pdf");
        write_bytes(path, bytes);
        return {name, path, document_pages};
    }
    if (name == "leading-junk") {
        // What a mail gateway or a download script can leave in front of the header.
        auto path = at(name + ".pdf");
        // The 33 bytes in front shift every offset in the file.
        write_bytes(path, "Content-Type: application/pdf\r\n\r\n" + read_bytes(base_document()));
        return {name, path, document_pages};
    }
    if (name == "links-forms-outlines") {
        auto path = at(name + ".pdf");
        write_bytes(path, linked_pages());
        return {name, path, linked_expected};
    }
    throw std::invalid_argument("no fixture " + name);
}

// Only gs and img2pdf are looked for; gs covers every name that runs it or derives from
// base_document, and the hand-written fixtures need no tool.
bool producer_installed(const std::string& name) {
    if (name.starts_with("gs-") || name.starts_with("qpdf-") || name.starts_with("broken-") ||
        name == "leading-junk" || name == "trailing-junk" || name == "pdftocairo-rewritten") {
        if (!installed("gs")) return false;
    }
    if (name == "img2pdf-pictures") return installed("img2pdf");
    return true;
}

}  // namespace

// This order is the order of the parameterized tests; each name has its branch in make.
const std::vector<std::string>& real_fixture_names() {
    static const std::vector<std::string> names = {
        "gs-pdf13-standard-fonts", "gs-pdf14-embedded",   "gs-pdf17-embedded",  "gs-pdf20-embedded",
        "gs-cid-identity",         "img2pdf-pictures",    "pdftocairo-rewritten", "qpdf-linearized",
        "qpdf-qdf",                "qpdf-object-streams", "incremental-update", "broken-xref-offsets",
        "broken-startxref",        "leading-junk",        "links-forms-outlines", "qpdf-encrypted-aes256",
        "qpdf-encrypted-rc4",      "trailing-junk",       "qpdf-overlay-stamp",
    };
    return names;
}

// Returns a copy of the cached fixture. A name whose producer is missing gives nullopt and is not
// stored, so the check runs again on each call; if make throws, nothing is stored either.
std::optional<RealFixture> real_fixture(const std::string& name) {
    static std::map<std::string, RealFixture> made;
    if (auto found = made.find(name); found != made.end()) return found->second;
    if (!producer_installed(name)) return std::nullopt;
    return made.emplace(name, make(name)).first->second;
}

const RealFixture& cairo_partner() {
    // Built once, two A4 pages reading "Page 1" and "Page 2".
    static const RealFixture partner = [] {
        auto path = folder() / "cairo-partner.pdf";
        make_numbered_pdf(path, 2);
        return RealFixture{"cairo", path, {{"595 x 842", {"Page", "1"}}, {"595 x 842", {"Page", "2"}}}};
    }();
    return partner;
}

// Splits on whitespace only, so punctuation stays attached to its word.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A subsequence test: the wanted words must appear in order with anything between. For words a x b
// c, wanted a b matches both and gives true; wanted b a matches only b and gives false. An empty
// wanted list always gives true.
bool in_order(const std::vector<std::string>& words, const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const auto& word : words) {
        if (next < wanted.size() && word == wanted[next]) ++next;
    }
    return next == wanted.size();
}

}  // namespace trovik::test
