/*
 * Saves a PDF whose page tree is one new root listing the pages in the requested order. The order
 * is checked against page_map() before the catalog is read. Inherited entries are copied into the
 * pages before the old tree stops applying, and every page's Parent is then pointed at the new
 * root. reorder_pages runs all of it inside ending_allocation_failure.
 */
#include "pdf/reorder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "pdf/memory_guard.hpp"
#include "pdf/model/document.hpp"
#include "pdf/model/page_tree.hpp"
#include "pdf/page_count.hpp"
#include "pdf/page_inheritance.hpp"

namespace trovik::pdf {

static OperationResult reorder_unguarded(const std::filesystem::path& source, std::span<const std::uint64_t> order,
                                         const std::filesystem::path& output) {
    auto document = Document::load(source);
    if (!document) return std::unexpected(fmt::format("Error loading PDF: {}", document.error()));

    // These are the pages in their current reading order, so order entry n picks pages[n-1].
    const std::vector<ObjectId> pages = document->page_map();
    if (order.size() != pages.size()) {
        return std::unexpected(
            fmt::format("Order length ({}) does not match page count ({})", order.size(), pages.size()));
    }
    Array kids;
    kids.reserve(order.size());
    // For example, order {3, 1, 2} on a three-page file gives Kids referring to pages[2], pages[0]
    // and pages[1].
    for (std::uint64_t number : order) {
        // Numbers are 1-based, so 0 is rejected along with anything past the end, before the
        // document is touched.
        if (number == 0 || number > pages.size()) {
            return std::unexpected(fmt::format("Page {} not found in document", number));
        }
        kids.push_back(Object::reference(pages[number - 1]));
    }

    const auto found = catalog_pages(*document);
    if (!found) {
        // Root and catalog defects get their own messages; a missing or non-reference Pages entry
        // falls through to missing_pages_error.
        switch (found.error()) {
            case CatalogDefect::NoRoot:
            case CatalogDefect::RootNotReference: return std::unexpected("Missing Root in trailer");
            case CatalogDefect::CatalogMissing:
            case CatalogDefect::CatalogNotDictionary: return std::unexpected("Catalog is not a dictionary");
            case CatalogDefect::NoPages:
            case CatalogDefect::PagesNotReference: break;
        }
        return std::unexpected(missing_pages_error("no page-tree root reference"));
    }
    const ObjectId catalog_id = found->catalog;
    ObjectId root_id = found->pages;

    // The new root carries nothing but the kids: what the pages inherited from the old tree has
    // to be in the pages themselves first.
    inline_inherited_attributes(*document, pages);

    Dictionary new_root;
    new_root.set("Type", Object::name("Pages"));
    // Each kid is a page, so the number of kids is the page count.
    new_root.set("Count", Object(static_cast<std::int64_t>(kids.size())));
    new_root.set("Kids", Object(std::move(kids)));
    if (std::find(pages.begin(), pages.end(), root_id) == pages.end()) {
        // Reusing the old root's object number keeps the catalog's Pages reference valid without
        // editing the catalog.
        document->store(root_id, Object(std::move(new_root)));
    } else {
        // The catalog points straight at a page (readers take it as a one-page tree): replacing
        // that object would lose the page, so the new root gets a number of its own.
        root_id = document->store_next(Object(std::move(new_root)));
        // catalog_pages succeeded, so the catalog is a dictionary, and the result is used without
        // a null check.
        document->get_mut(catalog_id)->as_dictionary()->set("Pages", Object::reference(root_id));
    }

    // This includes a page that was itself the old root; objects that are not dictionaries are
    // skipped.
    for (ObjectId page : pages) {
        Object* page_object = document->get_mut(page);
        if (Dictionary* page_dict = page_object ? page_object->as_dictionary() : nullptr) {
            page_dict->set("Parent", Object::reference(root_id));
        }
    }

    if (auto saved = document->save(output); !saved) return std::unexpected(pdf_save_error(saved.error()));
    return {};
}

OperationResult reorder_pages(const std::filesystem::path& source, std::span<const std::uint64_t> order,
                              const std::filesystem::path& output) {
    static const std::string no_memory = "Not enough memory to reorder the pages";
    return ending_allocation_failure(no_memory, [&] { return reorder_unguarded(source, order, output); });
}

}  // namespace trovik::pdf
