#include "pdf/merger.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/destinations.hpp"
#include "pdf/memory_guard.hpp"
#include "pdf/model/document.hpp"
#include "pdf/model/lexer.hpp"
#include "pdf/model/page_tree.hpp"
#include "pdf/page_inheritance.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

namespace {

// Visits every value inside an object, the object included, without recursion.
template <typename Visit>
void for_each_value(Object& root, Visit&& visit) {
    std::vector<Object*> pending{&root};
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        visit(*object);
        if (auto* array = object->as_array()) {
            for (auto& element : *array) pending.push_back(&element);
        } else if (auto* dictionary = object->as_dictionary()) {
            for (auto& [key, value] : dictionary->entries_mut()) pending.push_back(&value);
        } else if (auto* stream = object->as_stream()) {
            for (auto& [key, value] : stream->dict.entries_mut()) pending.push_back(&value);
        }
    }
}

}  // namespace

void remap_references(Object& object, const ObjectIdMap& map) {
    for_each_value(object, [&](Object& value) {
        if (auto* id = std::get_if<ObjectId>(&value.value())) {
            if (auto it = map.find(*id); it != map.end()) *id = it->second;
        }
    });
}

namespace {

std::string load_error(const std::filesystem::path& path, const std::string& error) {
    return fmt::format("Fehler beim Laden von {}: {}", platform::display_path(path), error);
}

// The id of the target's page-tree root, or the message of the first defect found.
std::expected<ObjectId, std::string> page_tree_root(const Document& target) {
    const auto found = catalog_pages(target);
    if (found) return found->pages;
    switch (found.error()) {
        case CatalogDefect::NoRoot: return std::unexpected("No Root in main PDF");
        case CatalogDefect::RootNotReference: return std::unexpected("Root is not a reference");
        case CatalogDefect::CatalogMissing: return std::unexpected("Catalog missing");
        case CatalogDefect::CatalogNotDictionary: return std::unexpected("Catalog not a dict");
        case CatalogDefect::NoPages: return std::unexpected("Pages missing in Catalog");
        case CatalogDefect::PagesNotReference: break;
    }
    return std::unexpected("Pages entry is not a reference");
}

// The highest object number the document uses or any of its references names.
std::uint32_t highest_number_in_use(Document& document) {
    std::uint32_t highest = document.max_object_number();
    auto note = [&](Object& value) {
        if (auto id = value.as_reference()) highest = std::max(highest, id->number);
    };
    for (auto& entry : document.trailer_mut().entries_mut()) for_each_value(entry.second, note);
    std::vector<ObjectId> ids;
    ids.reserve(document.objects().size());
    for (const auto& [id, object] : document.objects()) ids.push_back(id);
    for (ObjectId id : ids) for_each_value(*document.get_mut(id), note);
    return highest;
}

// The next number of the counter, or nothing when the model's numbers are used up.
std::optional<ObjectId> next_id(std::uint32_t& counter) {
    if (counter == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return ObjectId{++counter, 0};
}

const char* const too_many_objects = "The files have too many objects to be merged";

// Links and actions of the appended pages that go to a named destination go to the explicit
// destination that name stands for in their own file, so that they can never resolve in the
// target's names; one whose name leads nowhere loses its destination, as it had none.
void make_destinations_explicit(Document& document, const std::vector<ObjectId>& pages) {
    const NamedDestinations names = named_destinations(document);
    // Copies, since the edits below change the objects the names point into.
    auto explicit_copy = [&](const Object& destination) -> std::optional<Object> {
        const Array* array = explicit_destination(document, destination, names);
        if (array == nullptr) return std::nullopt;
        return Object(*array);
    };
    auto is_named = [&](const Object& destination) {
        const Object* resolved = document.resolve(destination);
        return resolved != nullptr && (resolved->is_name() || resolved->is_string());
    };
    auto mutable_dict = [&](Object& entry) -> Dictionary* {
        if (auto id = entry.as_reference()) {
            Object* target = document.get_mut(*id);
            return target == nullptr ? nullptr : target->as_dictionary();
        }
        return entry.as_dictionary();
    };
    std::vector<ObjectId> annotations;
    for (ObjectId page : pages) {
        const Dictionary* page_dict = document.resolve_dictionary(Object::reference(page));
        const Object* annots = page_dict == nullptr ? nullptr : page_dict->get("Annots");
        annots = annots == nullptr ? nullptr : document.resolve(*annots);
        if (annots == nullptr || annots->as_array() == nullptr) continue;
        for (const Object& annot : *annots->as_array()) {
            if (auto id = annot.as_reference()) annotations.push_back(*id);
        }
    }
    for (ObjectId id : annotations) {
        Object* annot = document.get_mut(id);
        Dictionary* dict = annot == nullptr ? nullptr : annot->as_dictionary();
        if (dict == nullptr) continue;
        if (const Object* dest = dict->get("Dest"); dest != nullptr && is_named(*dest)) {
            if (auto made = explicit_copy(*dest)) {
                *document.get_mut(id)->as_dictionary()->get_mut("Dest") = std::move(*made);
            } else {
                document.get_mut(id)->as_dictionary()->erase("Dest");
            }
            continue;
        }
        Object* action_entry = dict->get_mut("A");
        Dictionary* action = action_entry == nullptr ? nullptr : mutable_dict(*action_entry);
        if (action == nullptr) continue;
        const Object* kind = action->get("S");
        const Object* dest = action->get("D");
        if (kind == nullptr || !kind->is_name("GoTo") || dest == nullptr || !is_named(*dest)) continue;
        auto made = explicit_copy(*dest);
        // The lookups above may not have moved anything; take the action afresh all the same.
        Dictionary* fresh = mutable_dict(*document.get_mut(id)->as_dictionary()->get_mut("A"));
        if (made) {
            *fresh->get_mut("D") = std::move(*made);
        } else {
            document.get_mut(id)->as_dictionary()->erase("A");
        }
    }
}

// Per resource category (Font, ColorSpace...), the appended form's names that were taken by
// other resources of the target, each with the name it was given.
using ResourceRenames = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// The resource category an operator of a default appearance string takes its name operand from.
std::string_view category_of(std::string_view op) {
    if (op == "Tf") return "Font";
    if (op == "cs" || op == "CS") return "ColorSpace";
    if (op == "gs") return "ExtGState";
    if (op == "scn" || op == "SCN") return "Pattern";
    return {};
}

// Name bytes with their #xx escapes resolved; `token` starts after the slash.
std::string name_bytes(std::string_view token) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '#' && i + 2 < token.size() && hex(token[i + 1]) >= 0 && hex(token[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(token[i + 1]) * 16 + hex(token[i + 2]));
            i += 2;
        } else {
            bytes += token[i];
        }
    }
    return bytes;
}

std::string written_name(std::string_view bytes) {
    std::string out = "/";
    for (char c : bytes) {
        if (lexer::is_plain_name_byte(c)) {
            out += c;
        } else {
            out += fmt::format("#{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}

// The default appearance string with each renamed resource name replaced where an operator
// uses it; everything else stays byte for byte.
std::string renamed_appearance(std::string_view da, const ResourceRenames& renames) {
    struct Token {
        std::size_t begin;
        std::size_t end;
        bool name;
    };
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < da.size();) {
        const char c = da[at];
        if (lexer::is_white(c)) {
            ++at;
        } else if (c == '%') {
            while (at < da.size() && da[at] != '\n' && da[at] != '\r') ++at;
        } else if (c == '(') {
            // A string operand, nested parentheses and escapes included; never an operator.
            std::size_t depth = 0;
            for (; at < da.size(); ++at) {
                if (da[at] == '\\') {
                    ++at;
                } else if (da[at] == '(') {
                    ++depth;
                } else if (da[at] == ')' && --depth == 0) {
                    ++at;
                    break;
                }
            }
        } else if (c == '/') {
            std::size_t end = at + 1;
            while (end < da.size() && lexer::is_regular(da[end])) ++end;
            tokens.push_back({at, end, true});
            at = end;
        } else if (lexer::is_delimiter(c)) {
            ++at;
        } else {
            std::size_t end = at;
            while (end < da.size() && lexer::is_regular(da[end])) ++end;
            tokens.push_back({at, end, false});
            at = end;
        }
    }
    auto is_operator = [&](const Token& token) {
        if (token.name) return false;
        const std::string_view word = da.substr(token.begin, token.end - token.begin);
        const char first = word.front();
        const bool number = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
        return !number && word != "true" && word != "false" && word != "null";
    };
    std::vector<std::pair<const Token*, std::string>> replaced;
    std::size_t operands_from = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (!is_operator(tokens[k])) continue;
        const auto category = renames.find(category_of(da.substr(tokens[k].begin, tokens[k].end - tokens[k].begin)));
        for (std::size_t operand = operands_from; category != renames.end() && operand < k; ++operand) {
            const Token& token = tokens[operand];
            if (!token.name) continue;
            const auto renamed = category->second.find(name_bytes(da.substr(token.begin + 1, token.end - token.begin - 1)));
            if (renamed != category->second.end()) replaced.emplace_back(&token, written_name(renamed->second));
        }
        operands_from = k + 1;
    }
    std::string out;
    std::size_t copied = 0;
    for (const auto& [token, name] : replaced) {
        out.append(da.substr(copied, token->begin - copied));
        out += name;
        copied = token->end;
    }
    out.append(da.substr(copied));
    return out;
}

// Joins the appended form's default resources (`added_entry`, its DR) into the target form's,
// so that every field still finds the fonts its appearance string names. A name the target
// already uses for another resource is given as "{name}_{n}", the first free n from 2.
ResourceRenames join_default_resources(Document& target, Dictionary& own, const Object& added_entry) {
    ResourceRenames renames;
    const Dictionary* added_pointer = target.resolve_dictionary(added_entry);
    if (added_pointer == nullptr) return renames;
    Object* own_entry = own.get_mut("DR");
    const Dictionary* own_resources = own_entry == nullptr ? nullptr : target.resolve_dictionary(*own_entry);
    if (own_resources == nullptr) {
        own.set("DR", added_entry);
        return renames;
    }
    const Dictionary added = *added_pointer;
    // Edited as a direct dictionary of the form, so that an object the target's resources share
    // with a page or another form stays as it is.
    Dictionary joined = *own_resources;
    bool changed = false;
    for (const auto& [category, value] : added.entries()) {
        const Dictionary* added_names = target.resolve_dictionary(value);
        Object* own_value = joined.get_mut(category);
        const Dictionary* own_names = own_value == nullptr ? nullptr : target.resolve_dictionary(*own_value);
        if (own_value == nullptr) {
            joined.set(category, value);
            changed = true;
            continue;
        }
        // What is not a dictionary of names (a ProcSet array) stays the target's.
        if (added_names == nullptr || own_names == nullptr) continue;
        Dictionary names = *own_names;
        bool grown = false;
        for (const auto& [key, resource] : added_names->entries()) {
            const Object* present = names.get(key);
            if (present != nullptr && *present == resource) continue;
            std::string name(key.view());
            if (present != nullptr) {
                for (int n = 2;; ++n) {
                    name = fmt::format("{}_{}", key.view(), n);
                    if (!names.contains(name) && !added_names->contains(name)) break;
                }
                renames[std::string(category.view())][std::string(key.view())] = name;
            }
            names.set(name, resource);
            grown = true;
        }
        if (grown) {
            *own_value = Object(std::move(names));
            changed = true;
        }
    }
    if (changed) *own.get_mut("DR") = Object(std::move(joined));
    return renames;
}

// The appended file's form fields join the target's form, a field whose name the target's
// fields already use renamed "{name}_{n}" with the first free n from 2, so that each can
// still be filled. Its default resources join the target's (join_default_resources), and
// its fields' appearance strings follow the names their resources were given. `catalog` is
// the appended catalog's id in the target.
void join_form_fields(Document& target, ObjectId target_catalog, ObjectId appended_catalog) {
    const Dictionary* appended = target.resolve_dictionary(Object::reference(appended_catalog));
    const Object* form_entry = appended == nullptr ? nullptr : appended->get("AcroForm");
    const Dictionary* form = form_entry == nullptr ? nullptr : target.resolve_dictionary(*form_entry);
    const Object* fields_entry = form == nullptr ? nullptr : form->get("Fields");
    const Object* fields = fields_entry == nullptr ? nullptr : target.resolve(*fields_entry);
    if (fields == nullptr || fields->as_array() == nullptr || fields->as_array()->empty()) return;
    const Array added = *fields->as_array();
    const Dictionary appended_form = *form;

    Dictionary* catalog = target.get_mut(target_catalog)->as_dictionary();
    Object* own_entry = catalog->get_mut("AcroForm");
    Dictionary* own = nullptr;
    if (own_entry != nullptr) {
        if (auto id = own_entry->as_reference()) {
            Object* object = target.get_mut(*id);
            own = object == nullptr ? nullptr : object->as_dictionary();
        } else {
            own = own_entry->as_dictionary();
        }
    }
    if (own == nullptr) {
        catalog->set("AcroForm", Object(appended_form));
        return;
    }
    if (const Object* appearances = appended_form.get("NeedAppearances");
        appearances != nullptr && appearances->as_bool() == true) {
        own->set("NeedAppearances", Object(true));
    }
    ResourceRenames renames;
    if (const Object* resources = appended_form.get("DR")) renames = join_default_resources(target, *own, *resources);
    auto renamed = [&](const Object& da) -> std::optional<Object> {
        const String* text = da.as_string();
        if (text == nullptr) return std::nullopt;
        std::string changed = renamed_appearance(text->bytes.view(), renames);
        if (changed == text->bytes.view()) return std::nullopt;
        return Object::string(changed);
    };
    // The appended fields that took their appearance string from their own form.
    std::optional<Object> form_da;
    if (const Object* da = appended_form.get("DA"); da != nullptr && da->is_string()) {
        form_da = renamed(*da).value_or(*da);
    }
    const Object* own_da = own->get("DA");
    if (own_da == nullptr && form_da) own->set("DA", *form_da);
    const bool keep_form_da = form_da && own_da != nullptr && !(*own_da == *form_da);

    std::unordered_set<ObjectId, ObjectIdHash> visited;
    std::vector<std::pair<ObjectId, bool>> pending;  // a field and whether it is at the top
    for (const Object& field : added) {
        if (auto id = field.as_reference()) pending.emplace_back(*id, true);
    }
    while (!renames.empty() || keep_form_da) {
        if (pending.empty()) break;
        const auto [id, top] = pending.back();
        pending.pop_back();
        if (!visited.insert(id).second) continue;
        Object* object = target.get_mut(id);
        Dictionary* field = object == nullptr ? nullptr : object->as_dictionary();
        if (field == nullptr) continue;
        if (Object* da = field->get_mut("DA")) {
            if (auto changed = renamed(*da)) *da = std::move(*changed);
        } else if (top && keep_form_da) {
            field->set("DA", *form_da);
        }
        if (const Object* kids = field->get("Kids"); kids != nullptr && kids->as_array() != nullptr) {
            for (const Object& kid : *kids->as_array()) {
                if (auto kid_id = kid.as_reference()) pending.emplace_back(*kid_id, false);
            }
        }
    }

    // Taken once every entry of the form is set, since setting one may move the others.
    Object* own_fields_entry = own->get_mut("Fields");
    if (own_fields_entry == nullptr) {
        own->set("Fields", Object(Array{}));
        own_fields_entry = own->get_mut("Fields");
    }
    Array* own_fields = own_fields_entry->as_array();
    if (own_fields == nullptr) {
        if (auto id = own_fields_entry->as_reference()) {
            Object* object = target.get_mut(*id);
            own_fields = object == nullptr ? nullptr : object->as_array();
        }
    }
    if (own_fields == nullptr) {
        *own_fields_entry = Object(Array{});
        own_fields = own_fields_entry->as_array();
    }

    std::unordered_set<std::string> used;
    auto name_of = [&](const Object& field) -> std::optional<std::string> {
        const Dictionary* dict = target.resolve_dictionary(field);
        const Object* name = dict == nullptr ? nullptr : dict->get("T");
        name = name == nullptr ? nullptr : target.resolve(*name);
        if (name == nullptr || name->as_string() == nullptr) return std::nullopt;
        return name->as_string()->bytes;
    };
    for (const Object& field : *own_fields) {
        if (auto name = name_of(field)) used.insert(*name);
    }
    std::vector<Object> joined;
    joined.reserve(added.size());
    for (const Object& field : added) {
        auto name = name_of(field);
        auto id = field.as_reference();
        if (name && id && used.contains(*name)) {
            std::string fresh;
            for (int n = 2;; ++n) {
                fresh = fmt::format("{}_{}", *name, n);
                if (!used.contains(fresh)) break;
            }
            if (Object* object = target.get_mut(*id); object != nullptr && object->as_dictionary()) {
                object->as_dictionary()->set("T", Object::string(fresh));
            }
            name = fresh;
        }
        if (name) used.insert(*name);
        joined.push_back(field);
    }
    // Looked up again: renaming may have touched the objects, never this array's place.
    for (auto& field : joined) own_fields->push_back(std::move(field));
}

// Every node's Count becomes the number of pages below it, whatever it said.
void write_true_counts(Document& document) {
    PageTree tree = walk_page_tree(document);
    std::vector<std::int64_t> below(tree.nodes.size(), 0);
    for (std::size_t page = 0; page < tree.pages.size(); ++page) {
        if (tree.page_parent[page] != PageTree::no_node) ++below[tree.page_parent[page]];
    }
    for (std::size_t node = tree.nodes.size(); node-- > 0;) {
        if (tree.node_parent[node] != PageTree::no_node) below[tree.node_parent[node]] += below[node];
    }
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        Dictionary* dict = document.get_mut(tree.nodes[node])->as_dictionary();
        if (dict == nullptr) continue;
        if (Object* count = dict->get_mut("Count")) {
            if (count->as_integer() != below[node]) *count = Object(below[node]);
        } else {
            dict->set("Count", Object(below[node]));
        }
    }
}

// Appends the pages to the root's Kids and makes the root their Parent; the root's Count
// becomes the number of pages it then holds. A root that cannot take them fails the merge.
std::expected<void, std::string> link_pages(Document& target, ObjectId root_id,
                                            const std::vector<ObjectId>& pages, std::size_t total) {
    Object* root = target.get_mut(root_id);
    Dictionary* root_dict = root ? root->as_dictionary() : nullptr;
    if (root_dict == nullptr) return std::unexpected("Pages root not a dict");
    Object* kids_object = root_dict->get_mut("Kids");
    if (kids_object == nullptr || kids_object->as_array() == nullptr) {
        return std::unexpected("Kids missing in Pages root");
    }
    root_dict->set("Count", Object(total));

    // Setting Count may have moved entries: look Kids up again.
    Array& kids = *root_dict->get_mut("Kids")->as_array();
    // Grown by half at least, so that many small files do not copy the list once each.
    if (kids.capacity() < kids.size() + pages.size()) {
        kids.reserve(std::max(kids.size() + pages.size(), kids.capacity() + kids.capacity() / 2));
    }
    for (ObjectId page : pages) kids.push_back(Object::reference(page));

    // The old Parent is a renumbered copy of the page's own tree node, which the target's tree
    // never reaches; what the page inherited from there was written into it beforehand. The
    // root's own entries must not reach it either.
    for (ObjectId page : pages) {
        Object* page_object = target.get_mut(page);
        if (Dictionary* page_dict = page_object ? page_object->as_dictionary() : nullptr) {
            keep_own_defaults(*page_dict, *root_dict);
            page_dict->set("Parent", Object::reference(root_id));
        }
    }
    return {};
}

}  // namespace

static OperationResult merge_unguarded(std::span<const std::filesystem::path> inputs,
                                      const std::filesystem::path& output) {
    if (inputs.empty()) return std::unexpected("No PDF files to merge");
    // The files' objects are only copied on: their key order is of no use, and reading it
    // would cost a second pass over each file.
    const Document::LoadOptions copied{.file_key_order = false};
    auto target = Document::load(inputs.front(), copied);
    if (!target) return std::unexpected(load_error(inputs.front(), target.error()));
    // Appended objects are numbered above every number the target uses or names, so that
    // none of its references that lead nowhere can come to lead to one of them.
    std::uint32_t counter = highest_number_in_use(*target);
    std::size_t total = target->page_map().size();
    const char* const no_pages = "The file has no pages";

    for (const auto& path : inputs.subspan(1)) {
        auto appended = Document::load(path, copied);
        if (!appended) return std::unexpected(load_error(path, appended.error()));

        const std::vector<ObjectId> old_pages = appended->page_map();
        inline_inherited_attributes(*appended, old_pages);
        make_destinations_explicit(*appended, old_pages);
        const Object* appended_root = appended->trailer().get("Root");
        const std::optional<ObjectId> appended_catalog =
            appended_root == nullptr ? std::nullopt : appended_root->as_reference();

        ObjectIdMap map;
        for (const auto& [id, object] : appended->objects()) {
            auto next = next_id(counter);
            if (!next) return std::unexpected(too_many_objects);
            map.emplace_hint(map.end(), id, *next);
        }

        // The appended document is dropped after this pass, so its objects are moved rather
        // than copied a second time. A reference to an object the file does not hold gets a
        // number of the file's own range, which no object has.
        bool exhausted = false;
        for (auto& [old_id, new_id] : map) {
            // Entries made for references to nothing have no object to copy.
            Object* original = appended->get_mut(old_id);
            if (original == nullptr) continue;
            Object copy = std::move(*original);
            for_each_value(copy, [&](Object& value) {
                auto* id = std::get_if<ObjectId>(&value.value());
                if (id == nullptr) return;
                auto it = map.find(*id);
                if (it == map.end()) {
                    auto next = next_id(counter);
                    if (!next) {
                        exhausted = true;
                        return;
                    }
                    it = map.emplace(*id, *next).first;
                }
                *id = it->second;
            });
            if (exhausted) return std::unexpected(too_many_objects);
            target->store(new_id, std::move(copy));
        }

        auto root_id = page_tree_root(*target);
        if (!root_id) return std::unexpected(root_id.error());

        std::vector<ObjectId> new_kids;
        new_kids.reserve(old_pages.size());
        for (ObjectId page : old_pages) {
            auto it = map.find(page);
            if (it != map.end()) new_kids.push_back(it->second);
        }
        if (auto linked = link_pages(*target, *root_id, new_kids, total + new_kids.size()); !linked) {
            return std::unexpected(linked.error());
        }
        if (total == 0) return std::unexpected(load_error(inputs.front(), no_pages));
        if (new_kids.empty()) return std::unexpected(load_error(path, no_pages));
        total += new_kids.size();
        if (appended_catalog && map.contains(*appended_catalog)) {
            join_form_fields(*target, *target->trailer().get("Root")->as_reference(),
                             map.at(*appended_catalog));
        }
        target->set_max_object_number(counter);
    }
    write_true_counts(*target);

    if (auto saved = target->save(output); !saved) {
        return std::unexpected(fmt::format("Fehler beim Speichern: {}", saved.error()));
    }
    return {};
}

OperationResult merge_pdfs(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output) {
    static const std::string no_memory = "Not enough memory to merge these files";
    return ending_allocation_failure(no_memory, [&] { return merge_unguarded(inputs, output); });
}

}  // namespace trovik::pdf
