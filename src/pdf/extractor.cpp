#include "pdf/extractor.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <unordered_set>

#include "pdf/font_text.hpp"
#include "pdf/model/content.hpp"
#include "pdf/model/document.hpp"
#include "pdf/stable_sort.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

namespace {

struct PageFont {
    // Only a font with a BaseFont entry tells the style.
    std::optional<std::string> base_font;
    FontDecoder decoder;
};
using FontMap = std::map<std::string, PageFont, std::less<>>;

bool valid_utf8(std::string_view bytes) { return platform::lossy_utf8(bytes) == bytes; }

std::string stream_bytes(const Document& document, const Stream& stream) {
    auto decoded = document.decode_stream(stream);
    return decoded ? std::move(*decoded) : stream.data;
}

std::optional<ByteEncoding> encoding_of(const Document& document, const Dictionary& font) {
    const Object* entry = font.get("Encoding");
    if (!entry) return std::nullopt;
    const Object* encoding = document.resolve(*entry);
    if (!encoding) return std::nullopt;
    if (const Name* name = encoding->as_name()) {
        auto base = base_encoding_named(name->bytes);
        if (!base) return std::nullopt;
        return byte_encoding(*base);
    }
    const Dictionary* dict = encoding->as_dictionary();
    if (!dict) return std::nullopt;
    BaseEncoding base = BaseEncoding::Standard;
    if (const Object* base_entry = dict->get("BaseEncoding")) {
        const Object* base_name = document.resolve(*base_entry);
        if (base_name && base_name->as_name()) {
            base = base_encoding_named(base_name->as_name()->bytes).value_or(BaseEncoding::Standard);
        }
    }
    ByteEncoding table = byte_encoding(base);
    if (const Object* differences_entry = dict->get("Differences")) {
        const Object* differences = document.resolve(*differences_entry);
        if (differences && differences->as_array()) {
            std::vector<Difference> list;
            std::optional<std::uint32_t> code;
            for (const Object& element : *differences->as_array()) {
                if (auto number = element.as_integer()) {
                    code = *number >= 0 && *number <= 255 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*number))
                                                          : std::nullopt;
                } else if (const Name* glyph = element.as_name(); glyph && code) {
                    list.push_back({*code, glyph->bytes});
                    ++*code;
                }
            }
            apply_differences(table, list);
        }
    }
    return table;
}

// A Type 1 font without an Encoding entry uses its built-in encoding: the standard
// encoding for the text fonts (the standard 14 among them, as ghostscript writes them for
// PDF 1.3 and 1.4). Symbolic fonts have encodings of their own and are left alone.
bool standard_by_default(const Document& document, const Dictionary& font) {
    const Object* subtype = font.get("Subtype");
    const Object* kind = subtype ? document.resolve(*subtype) : nullptr;
    if (!kind || !(kind->is_name("Type1") || kind->is_name("MMType1"))) return false;
    if (const Object* base = font.get("BaseFont")) {
        const Object* base_name = document.resolve(*base);
        if (const Name* name = base_name ? base_name->as_name() : nullptr) {
            if (name->bytes.find("Symbol") != std::string::npos || name->bytes.find("Dingbats") != std::string::npos) {
                return false;
            }
        }
    }
    if (const Object* descriptor_entry = font.get("FontDescriptor")) {
        if (const Dictionary* descriptor = document.resolve_dictionary(*descriptor_entry)) {
            const Object* flags_entry = descriptor->get("Flags");
            const Object* flags = flags_entry ? document.resolve(*flags_entry) : nullptr;
            auto value = flags ? flags->as_integer() : std::nullopt;
            constexpr std::int64_t symbolic = 1 << 2;
            constexpr std::int64_t nonsymbolic = 1 << 5;
            if (value && (*value & symbolic) != 0 && (*value & nonsymbolic) == 0) return false;
        }
    }
    return true;
}

FontDecoder decoder_of(const Document& document, const Dictionary& font) {
    const Object* subtype = font.get("Subtype");
    bool composite = subtype && document.resolve(*subtype) && document.resolve(*subtype)->is_name("Type0");
    std::optional<ByteEncoding> encoding = composite ? std::nullopt : encoding_of(document, font);
    if (!composite && !encoding && standard_by_default(document, font)) {
        encoding = byte_encoding(BaseEncoding::Standard);
    }
    if (const Object* entry = font.get("ToUnicode")) {
        const Object* to_unicode = document.resolve(*entry);
        if (to_unicode && to_unicode->as_stream()) {
            ToUnicodeMap map = ToUnicodeMap::parse(stream_bytes(document, *to_unicode->as_stream()));
            if (!map.empty()) return FontDecoder::mapped(std::move(map), composite ? 2 : 1, std::move(encoding));
        }
    }
    if (encoding) return FontDecoder::simple(std::move(*encoding));
    return FontDecoder::utf8();
}

// The page's Resources, or those of the nearest page-tree node above it that has them.
const Dictionary* resources_of(const Document& document, const Dictionary& page) {
    const Dictionary* node = &page;
    std::unordered_set<const Dictionary*> seen;
    while (node && seen.insert(node).second) {
        if (const Object* entry = node->get("Resources")) return document.resolve_dictionary(*entry);
        const Object* parent = node->get("Parent");
        node = parent ? document.resolve_dictionary(*parent) : nullptr;
    }
    return nullptr;
}

FontMap font_map_of(const Document& document, ObjectId page_id) {
    FontMap fonts;
    const Object* page_object = document.get(page_id);
    const Dictionary* page = page_object ? page_object->as_dictionary() : nullptr;
    if (!page) return fonts;
    const Dictionary* resources = resources_of(document, *page);
    const Object* font_entry = resources ? resources->get("Font") : nullptr;
    const Dictionary* font_dict = font_entry ? document.resolve_dictionary(*font_entry) : nullptr;
    if (!font_dict) return fonts;
    for (const auto& [key, value] : font_dict->entries()) {
        const Object* resolved = document.resolve(value);
        const Dictionary* font = resolved ? resolved->as_dictionary() : nullptr;
        if (!font) continue;
        PageFont entry{std::nullopt, decoder_of(document, *font)};
        if (const Object* base = font->get("BaseFont")) {
            const Object* base_name = document.resolve(*base);
            const Name* name = base_name ? base_name->as_name() : nullptr;
            entry.base_font = name && valid_utf8(name->bytes) ? name->bytes : std::string();
        }
        std::string resource_name = platform::lossy_utf8(key);
        // An entry without BaseFont tells no style, so an earlier entry's style stands.
        if (auto earlier = fonts.find(resource_name); earlier != fonts.end() && !entry.base_font) {
            entry.base_font = earlier->second.base_font;
        }
        fonts.insert_or_assign(std::move(resource_name), std::move(entry));
    }
    return fonts;
}

float number(const Object& operand) {
    if (auto real = operand.as_real()) return static_cast<float>(*real);
    if (auto integer = operand.as_integer()) return static_cast<float>(*integer);
    return 0.0f;
}

std::string lower_ascii(std::string_view text) {
    // Only ASCII letters take part in the style tests, so ASCII lower-casing gives the same
    // answers as full Unicode lower-casing.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (auto part : parts) {
        if (text.find(part) != std::string_view::npos) return true;
    }
    return false;
}

struct PageState {
    float x = 0.0f;
    float y = 0.0f;
    float font_size = 12.0f;
    bool bold = false;
    bool italic = false;
    const FontDecoder* decoder = nullptr;
};

void walk_page(const std::vector<Operation>& operations, const FontMap& fonts, std::uint32_t page,
               std::vector<TextItem>& items) {
    static const FontDecoder no_font = FontDecoder::utf8();
    PageState state;
    state.decoder = &no_font;
    for (const auto& operation : operations) {
        const std::string& op = operation.op;
        const auto& operands = operation.operands;
        if (op.size() != 2) continue;
        if (op == "Tf") {
            if (operands.size() < 2) continue;
            const Name* name = operands[0].as_name();
            if (name && valid_utf8(name->bytes)) {
                auto found = fonts.find(name->bytes);
                if (found != fonts.end()) {
                    state.decoder = &found->second.decoder;
                    if (found->second.base_font) {
                        state.bold = base_font_is_bold(*found->second.base_font);
                        state.italic = base_font_is_italic(*found->second.base_font);
                    }
                } else {
                    state.decoder = &no_font;
                }
            } else {
                state.decoder = &no_font;
            }
            if (operands[1].is_number()) state.font_size = number(operands[1]);
        } else if (op == "Td" || op == "TD") {
            if (operands.size() < 2) continue;
            state.x = state.x + number(operands[0]);
            state.y = state.y + number(operands[1]);
        } else if (op == "Tm") {
            if (operands.size() < 6) continue;
            state.x = number(operands[4]);
            state.y = number(operands[5]);
        } else if (op == "Tj" || op == "TJ") {
            std::string text;
            for (const auto& operand : operands) {
                if (const String* s = operand.as_string()) {
                    text += state.decoder->decode(s->bytes);
                } else if (const Array* array = operand.as_array()) {
                    for (const auto& element : *array) {
                        if (const String* piece = element.as_string()) text += state.decoder->decode(piece->bytes);
                    }
                }
            }
            if (has_visible_text(text)) {
                items.push_back(TextItem{std::move(text), state.x, state.y, state.font_size, page, state.bold, state.italic});
            }
        }
    }
}

}  // namespace

bool base_font_is_bold(std::string_view base_font) {
    return contains_any(lower_ascii(base_font), {"bold", "bd", "heavy"});
}

bool base_font_is_italic(std::string_view base_font) {
    return contains_any(lower_ascii(base_font), {"italic", "oblique", "it"});
}

std::expected<std::vector<TextItem>, std::string> extract_text_items(const std::filesystem::path& path) {
    auto document = Document::load(path);
    if (!document) return std::unexpected(fmt::format("Failed to load PDF: {}", document.error()));
    std::vector<TextItem> items;
    std::vector<ObjectId> pages = document->page_map();
    for (std::size_t index = 0; index < pages.size(); ++index) {
        auto operations = decode_content(document->page_content(pages[index]));
        if (!operations) return std::unexpected(fmt::format("Failed to decode content: {}", operations.error()));
        FontMap fonts = font_map_of(*document, pages[index]);
        walk_page(*operations, fonts, static_cast<std::uint32_t>(index + 1), items);
    }
    return items;
}

void sort_text_items_by_x(std::vector<TextItem>& items) {
    stable_merge_sort(items, [](const TextItem& a, const TextItem& b) { return a.x < b.x; });
}

}  // namespace trovik::pdf
