// Links, form fields and outlines point at page objects: after a merge, the target's keep
// pointing at its own pages and every appended page's links at the copies of their own pages.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "pdf/merger.hpp"
#include "pdf/model/document.hpp"
#include "realworld/real_fixtures.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

using pdf::Dictionary;
using pdf::Document;
using pdf::Object;
using pdf::ObjectId;

const Dictionary& dict_at(const Document& document, const Object& object) {
    const Dictionary* dict = document.resolve_dictionary(object);
    if (dict == nullptr) throw std::runtime_error("not a dictionary");
    return *dict;
}

// The page a destination array's first element names.
ObjectId destination_page(const Document& document, const Object& destination) {
    const Object* resolved = document.resolve(destination);
    if (resolved == nullptr || resolved->as_array() == nullptr || resolved->as_array()->empty()) {
        throw std::runtime_error("not a destination");
    }
    return *resolved->as_array()->front().as_reference();
}

std::vector<const Dictionary*> annotations(const Document& document, ObjectId page) {
    std::vector<const Dictionary*> out;
    const Object* annots = document.get(page)->as_dictionary()->get("Annots");
    for (const Object& annot : *document.resolve(*annots)->as_array()) out.push_back(&dict_at(document, annot));
    return out;
}

TEST(RealWorldLinks, MergeKeepsTheTargetsLinksAndPointsAppendedLinksAtTheirOwnCopies) {
    auto fixture = real_fixture("links-forms-outlines");
    ASSERT_TRUE(fixture);
    TempDir out;
    const std::vector<std::filesystem::path> inputs{fixture->path, cairo_partner().path, fixture->path};
    auto merged = pdf::merge_pdfs(inputs, out / "merged.pdf");
    ASSERT_TRUE(merged.has_value()) << merged.error();
    std::string why;
    ASSERT_TRUE(qpdf_check(out / "merged.pdf", &why)) << why;

    auto document = Document::load(out / "merged.pdf");
    ASSERT_TRUE(document.has_value()) << document.error();
    const std::vector<ObjectId> pages = document->page_map();
    ASSERT_EQ(pages.size(), 6u);  // 2 linked, 2 cairo, 2 linked

    // The target's catalog entries stay, pointing at the target's own pages.
    const Dictionary& catalog = dict_at(*document, *document->trailer().get("Root"));
    const Dictionary& outlines = dict_at(*document, *catalog.get("Outlines"));
    const Dictionary& first_outline = dict_at(*document, *outlines.get("First"));
    EXPECT_EQ(destination_page(*document, *first_outline.get("Dest")), pages[1]);
    const Dictionary& form = dict_at(*document, *catalog.get("AcroForm"));
    const auto& fields = *document->resolve(*form.get("Fields"))->as_array();
    // The last copy's field joins the form under a name of its own.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(*dict_at(*document, fields[0]).get("P")->as_reference(), pages[0]);
    EXPECT_EQ(*dict_at(*document, fields[1]).get("P")->as_reference(), pages[4]);
    EXPECT_EQ(dict_at(*document, fields[1]).get("T")->as_string()->bytes,
              std::string(dict_at(*document, fields[0]).get("T")->as_string()->bytes) + "_2");
    const Dictionary& dests = dict_at(*document, *dict_at(*document, *catalog.get("Names")).get("Dests"));
    EXPECT_EQ(destination_page(*document, document->resolve(*dests.get("Names"))->as_array()->at(1)), pages[0]);

    // Each copy's link and widget point within that copy: first pages 0-1, then pages 4-5.
    for (std::size_t first : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE(first);
        auto on_first = annotations(*document, pages[first]);
        ASSERT_EQ(on_first.size(), 2u);
        EXPECT_EQ(*on_first[0]->get("P")->as_reference(), pages[first]);
        EXPECT_EQ(destination_page(*document, *on_first[1]->get("Dest")), pages[first + 1]);
        auto on_second = annotations(*document, pages[first + 1]);
        ASSERT_EQ(on_second.size(), 1u);
        // The named destination "back": kept by the target, made explicit in the copy, where
        // the name would resolve in the target's names.
        if (first == 0) {
            EXPECT_TRUE(on_second[0]->get("Dest")->is_string());
        } else {
            EXPECT_EQ(destination_page(*document, *on_second[0]->get("Dest")), pages[first]);
        }
    }
}

}  // namespace
}  // namespace trovik::test
