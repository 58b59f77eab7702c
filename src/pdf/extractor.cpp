/*
 * Pulls positioned text out of a PDF's pages as TextItems. For each page,
 * extract_text_items_by_page decodes the content under budgets set from the file size, finds the
 * Resources, Rotate and MediaBox the page inherits, and runs a PageWalker over the operators. The
 * walker tracks graphics and text state, descends into forms, and decodes each shown string
 * through a PageFont (a decoder and widths built once per font dictionary and shared by all
 * pages). It joins that string to the last item on its line or starts a new item. Each page's
 * usage then comes off the document's budget, positions are turned by Rotate and the items go to
 * the sink.
 */
#include "pdf/extractor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "pdf/font_text.hpp"
#include "pdf/model/content.hpp"
#include "pdf/model/document.hpp"
#include "pdf/model/limits.hpp"
#include "pdf/page_inheritance.hpp"
#include "pdf/stable_sort.hpp"
#include "pdf/standard_metrics.hpp"
#include "text/text.hpp"

namespace trovik::pdf {

namespace {


std::string stream_bytes(const Document& document, const Stream& stream) {
    // When the filters cannot be undone, the raw stream data is used instead, so a ToUnicode map
    // stored without a filter is still read.
    auto decoded = document.decode_stream(stream);
    return decoded ? std::move(*decoded) : stream.data;
}

std::optional<ByteEncoding> encoding_of(const Document& document, const Dictionary& font) {
    const Object* entry = font.get("Encoding");
    if (!entry) return std::nullopt;
    const Object* encoding = document.resolve(*entry);
    if (!encoding) return std::nullopt;
    // A name picks one of the base encodings; a name outside them leaves the font without an
    // encoding.
    if (const Name* name = encoding->as_name()) {
        auto base = base_encoding_named(name->bytes);
        if (!base) return std::nullopt;
        return byte_encoding(*base);
    }
    const Dictionary* dict = encoding->as_dictionary();
    if (!dict) return std::nullopt;
    // A dictionary with no usable BaseEncoding starts from the standard encoding.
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
            // An integer sets the code for the names after it, each name taking the next code: [32
            // /space /exclam] maps 32 and 33. An integer outside 0 to 255 drops the names up to
            // the next integer.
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
            const std::string_view base_font = name->bytes;
            // Symbol and Dingbats faces keep their own encodings, whatever their flags say.
            if (base_font.find("Symbol") != std::string_view::npos ||
                base_font.find("Dingbats") != std::string_view::npos) {
                return false;
            }
        }
    }
    if (const Object* descriptor_entry = font.get("FontDescriptor")) {
        if (const Dictionary* descriptor = document.resolve_dictionary(*descriptor_entry)) {
            const Object* flags_entry = descriptor->get("Flags");
            const Object* flags = flags_entry ? document.resolve(*flags_entry) : nullptr;
            auto value = flags ? flags->as_integer() : std::nullopt;
            // Bit 3 (value 4) marks a symbolic font and bit 6 (value 32) a nonsymbolic one. Only
            // the first without the second refuses the standard encoding: Flags 4 refuses it, 36
            // and 32 do not.
            constexpr std::int64_t symbolic = 1 << 2;
            constexpr std::int64_t nonsymbolic = 1 << 5;
            if (value && (*value & symbolic) != 0 && (*value & nonsymbolic) == 0) return false;
        }
    }
    // A Type 1 text font with no descriptor, no Flags or plain flags reads with the standard
    // encoding.
    return true;
}


// Widths in thousandths of the font size (a Type 3 font's are scaled to that unit).
struct FontWidths {
    bool composite = false;
    // The code of widths[0], from FirstChar when it lies in 0 to 255.
    std::uint32_t first_char = 0;
    std::vector<float> widths;  // simple fonts: from first_char on
    // MissingWidth, given to codes outside the Widths array.
    float missing = 0;
    struct CidRange {
        std::uint32_t first;
        std::uint32_t last;
        float width;
    };
    std::vector<CidRange> cid_ranges;  // composite fonts: sorted by first
    // The width of a CID that no W range covers; 1000 when DW is absent.
    float default_width = 1000;
    // Set only when a simple font has no Widths and its base name is a Times, Helvetica or Arial
    // face; the entries are sorted by Unicode for a binary search.
    std::span<const standard_metrics::GlyphWidth> standard;  // a standard font without widths
    bool monospaced = false;                                 // Courier without widths
};

struct PageFont {
    // Only a font with a BaseFont entry tells the style.
    std::optional<std::string> base_font;
    // The typeface: the base font name without its subset tag. Producers split one face into
    // several subset fonts, even within a word.
    std::string face;
    bool bold = false;
    bool italic = false;
    // Turns the shown bytes into codes and their text.
    FontDecoder decoder;
    FontWidths widths;
};

std::optional<double> number_of(const Document& document, const Object* object) {
    const Object* value = object ? document.resolve(*object) : nullptr;
    return value ? value->number() : std::nullopt;
}

const Array* array_of(const Document& document, const Object* object) {
    const Object* value = object ? document.resolve(*object) : nullptr;
    return value ? value->as_array() : nullptr;
}

std::string_view without_subset_tag(std::string_view name) {
    // A subset tag is six upper-case letters and a plus: "ABCDEF+Helvetica" becomes "Helvetica";
    // the size test keeps a name that is only a tag unchanged.
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return name.substr(7);
    }
    return name;
}

// The standard font a base font name stands for, as far as its widths go. Only ASCII letters take
// part in the style tests, so ASCII lower-casing gives the answers full lower-casing would.
void standard_widths_of(std::string_view base_font, FontWidths& widths) {
    std::string name = text::lower_ascii(without_subset_tag(base_font));
    bool bold = name.find("bold") != std::string::npos;
    bool italic = name.find("italic") != std::string::npos || name.find("oblique") != std::string::npos;
    // Courier is fixed-pitch, so no table is needed; a name matching none of these prefixes gets
    // no standard widths.
    if (name.starts_with("courier")) {
        widths.monospaced = true;
    } else if (name.starts_with("times")) {
        widths.standard = bold && italic ? std::span<const standard_metrics::GlyphWidth>(standard_metrics::times_bold_italic)
                          : bold         ? std::span<const standard_metrics::GlyphWidth>(standard_metrics::times_bold)
                          : italic       ? std::span<const standard_metrics::GlyphWidth>(standard_metrics::times_italic)
                                         : std::span<const standard_metrics::GlyphWidth>(standard_metrics::times);
    } else if (name.starts_with("helvetica") || name.starts_with("arial")) {
        // Helvetica and Arial are told apart by bold alone; italic names use the upright tables.
        widths.standard = bold ? std::span<const standard_metrics::GlyphWidth>(standard_metrics::helvetica_bold)
                               : std::span<const standard_metrics::GlyphWidth>(standard_metrics::helvetica);
    }
}

FontWidths widths_of(const Document& document, const Dictionary& font, bool composite) {
    FontWidths widths;
    widths.composite = composite;
    if (composite) {
        const Array* descendants = array_of(document, font.get("DescendantFonts"));
        // A composite font's widths live in its first descendant CID font; without one, every CID
        // gets the default of 1000.
        const Object* first = descendants && !descendants->empty() ? &descendants->front() : nullptr;
        const Dictionary* cid_font = first ? document.resolve_dictionary(*first) : nullptr;
        if (!cid_font) return widths;
        if (auto dw = number_of(document, cid_font->get("DW"))) widths.default_width = static_cast<float>(*dw);
        const Array* w = array_of(document, cid_font->get("W"));
        if (!w) return widths;
        // [first [w1 w2 ...]] or [first last w], repeated.
        for (std::size_t i = 0; i < w->size();) {
            auto first_cid = number_of(document, &(*w)[i]);
            // A missing or negative start, or one with nothing after it, ends the parse; the
            // ranges read so far are kept.
            if (!first_cid || *first_cid < 0 || i + 1 >= w->size()) break;
            auto start = static_cast<std::uint32_t>(std::min(*first_cid, 4294967295.0));
            // The list form gives consecutive CIDs one width each: [10 [500 600]] gives 10 → 500
            // and 11 → 600. An element that is not a number is skipped but still uses up its CID.
            if (const Array* list = array_of(document, &(*w)[i + 1])) {
                for (std::size_t k = 0; k < list->size(); ++k) {
                    auto value = number_of(document, &(*list)[k]);
                    if (value) widths.cid_ranges.push_back({start + static_cast<std::uint32_t>(k), start + static_cast<std::uint32_t>(k), static_cast<float>(*value)});
                }
                i += 2;
                continue;
            }
            if (i + 2 >= w->size()) break;
            auto last = number_of(document, &(*w)[i + 1]);
            auto value = number_of(document, &(*w)[i + 2]);
            // The range form [5 20 700] gives CIDs 5 to 20 the width 700; a range that ends before
            // it starts is dropped.
            if (last && value && *last >= *first_cid) {
                widths.cid_ranges.push_back({start, static_cast<std::uint32_t>(std::min(*last, 4294967295.0)), static_cast<float>(*value)});
            }
            i += 3;
        }
        // Stable, so ranges with the same first CID stay in file order for the search in
        // glyph_width.
        std::stable_sort(widths.cid_ranges.begin(), widths.cid_ranges.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return widths;
    }
    // Type 3 glyph widths are in glyph space, which its FontMatrix maps to text space.
    float scale = 1;
    if (const Array* matrix = array_of(document, font.get("FontMatrix")); matrix && !matrix->empty()) {
        // The first FontMatrix entry sets the scale: the usual Type 3 value 0.001 gives 1, while
        // 0.01 gives 10 and turns a glyph width of 50 into 500.
        if (auto a = number_of(document, &matrix->front())) scale = static_cast<float>(*a * 1000);
    }
    if (auto first = number_of(document, font.get("FirstChar")); first && *first >= 0 && *first <= 255) {
        widths.first_char = static_cast<std::uint32_t>(*first);
    }
    if (const Array* list = array_of(document, font.get("Widths"))) {
        widths.widths.reserve(std::min<std::size_t>(list->size(), 256));
        // At most 256 widths are kept, one for each possible byte code.
        for (std::size_t k = 0; k < list->size() && k < 256; ++k) {
            widths.widths.push_back(static_cast<float>(number_of(document, &(*list)[k]).value_or(0)) * scale);
        }
    }
    if (const Object* descriptor = font.get("FontDescriptor")) {
        if (const Dictionary* dict = document.resolve_dictionary(*descriptor)) {
            widths.missing = static_cast<float>(number_of(document, dict->get("MissingWidth")).value_or(0)) * scale;
        }
    }
    if (widths.widths.empty()) {
        const Object* base = font.get("BaseFont");
        const Object* base_name = base ? document.resolve(*base) : nullptr;
        if (base_name && base_name->as_name()) standard_widths_of(base_name->as_name()->bytes, widths);
    }
    return widths;
}

// The width of one code, in thousandths of the font size; `text` is what it decoded to.
float glyph_width(const FontWidths& widths, ToUnicodeMap::Code code, std::string_view text) {
    if (widths.composite) {
        // Finds the first range starting after the code; the range before it is the last one
        // starting at or before. With ranges {1,1,250}, {2,2,300} and {10,20,500}, code 2 gives
        // 300, code 15 gives 500, and code 5 lies past {2,2} and gets the default width.
        auto found = std::upper_bound(widths.cid_ranges.begin(), widths.cid_ranges.end(), code.value,
                                      [](std::uint32_t cid, const auto& range) { return cid < range.first; });
        // Ranges may overlap; the nearest one that starts at or before the code decides.
        if (found != widths.cid_ranges.begin() && code.value <= std::prev(found)->last) return std::prev(found)->width;
        return widths.default_width;
    }
    if (!widths.widths.empty()) {
        // With FirstChar 32 and 95 widths, code 65 reads widths[33], and codes below 32 or from
        // 127 on take MissingWidth. The first test keeps the unsigned subtraction from wrapping.
        if (code.value >= widths.first_char && code.value - widths.first_char < widths.widths.size()) {
            return widths.widths[code.value - widths.first_char];
        }
        return widths.missing;
    }
    if (widths.monospaced) return 600;
    if (!widths.standard.empty() && !text.empty()) {
        // Standard metrics are keyed by Unicode, so the first code point of the decoded text is
        // looked up, not the code.
        const char32_t c = text::decode_utf8_at(text, 0).code_point;
        auto found = std::lower_bound(widths.standard.begin(), widths.standard.end(), c,
                                      [](const auto& g, char32_t u) { return g.unicode < u; });
        if (found != widths.standard.end() && found->unicode == c) return found->width;
    }
    // Neither widths nor a standard font: the mean width of a text font.
    return widths.missing > 0 ? widths.missing : 500;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (auto part : parts) {
        if (text.find(part) != std::string_view::npos) return true;
    }
    return false;
}

std::unique_ptr<PageFont> page_font_of(const Document& document, const Dictionary& font) {
    const Object* subtype = font.get("Subtype");
    const Object* kind = subtype ? document.resolve(*subtype) : nullptr;
    // Type0 fonts are composite and never get a byte encoding.
    bool composite = kind && kind->is_name("Type0");
    std::optional<ByteEncoding> encoding = composite ? std::nullopt : encoding_of(document, font);
    // A simple font with no usable Encoding still decodes through the standard encoding when
    // standard_by_default holds.
    if (!composite && !encoding && standard_by_default(document, font)) {
        encoding = byte_encoding(BaseEncoding::Standard);
    }
    auto page_font = std::make_unique<PageFont>();
    // Without a ToUnicode map the decoder uses the encoding if there is one; otherwise composite
    // codes stay unmapped and a simple font's bytes are read as UTF-8.
    page_font->decoder = encoding    ? FontDecoder::simple(*encoding)
                         : composite ? FontDecoder::unmapped_composite()
                                     : FontDecoder::utf8();
    if (const Object* entry = font.get("ToUnicode")) {
        const Object* to_unicode = document.resolve(*entry);
        if (to_unicode && to_unicode->as_stream()) {
            ToUnicodeMap map = ToUnicodeMap::parse(stream_bytes(document, *to_unicode->as_stream()));
            // A non-empty ToUnicode map takes over: composite codes are read two bytes at a time,
            // and simple fonts keep their encoding alongside the map.
            if (!map.empty()) {
                page_font->decoder = composite ? FontDecoder::mapped(std::move(map), 2, std::nullopt)
                                               : FontDecoder::mapped_simple(std::move(map), std::move(encoding));
            }
        }
    }
    if (const Object* base = font.get("BaseFont")) {
        const Object* base_name = document.resolve(*base);
        const Name* name = base_name ? base_name->as_name() : nullptr;
        // Any BaseFont entry sets base_font, to the empty string when it is not a UTF-8 name; such
        // a font then sets the style to neither bold nor italic.
        page_font->base_font = name && text::is_valid_utf8(name->bytes) ? std::string(name->bytes) : std::string();
        page_font->face = std::string(without_subset_tag(*page_font->base_font));
        page_font->bold = base_font_is_bold(*page_font->base_font);
        page_font->italic = base_font_is_italic(*page_font->base_font);
    }
    page_font->widths = widths_of(document, font, composite);
    return page_font;
}

// The Latin ligatures as their letters, as a reader searches for them (U+FB00 to U+FB06).
void expand_ligatures(std::string& text, std::size_t from) {
    static constexpr std::string_view letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    // Nothing before `from` is examined, and a text with no ligature is left as it is without a
    // copy.
    std::size_t at = text.find("\xEF\xAC", from);
    if (at == std::string::npos) return;
    std::string out = text.substr(0, at);
    for (std::size_t i = at; i < text.size();) {
        // Zero when fewer than three bytes remain, so a cut-off sequence is copied byte by byte.
        // The letters follow the code points in order: "e", the fi ligature and "x" make "efix".
        auto last = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (text.compare(i, 2, "\xEF\xAC") == 0 && last >= 0x80 && last <= 0x86) {
            out += letters[last - 0x80];
            i += 3;
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

// The entries a page takes from the nearest page-tree node above it that has them (itself
// first): Resources from the first that names any, Rotate and MediaBox from the first whose
// value is not null.
struct PageEntries {
    const Dictionary* resources = nullptr;
    const Object* rotate = nullptr;
    const Object* media_box = nullptr;
};

class InheritedEntries {
public:
    explicit InheritedEntries(const Document& document) : document_(document) {}

    // Resources, Rotate and MediaBox are found in one climb through Parent links, done by nearest_
    // with the tests below.
    PageEntries of(const Dictionary& page) {
        static constexpr std::string_view keys[] = {"Resources", "Rotate", "MediaBox"};
        auto parent = [&](const Dictionary& node) -> const Dictionary* {
            const Object* entry = node.get("Parent");
            return entry == nullptr ? nullptr : document_.resolve_dictionary(*entry);
        };
        auto holds = [&](const Dictionary& node, std::size_t key) {
            const Object* entry = node.get(keys[key]);
            if (entry == nullptr) return false;
            // Resources counts as held wherever the key appears, even when it is null; Rotate and
            // MediaBox need a value that resolves to something other than null.
            if (key == 0) return true;
            const Object* value = document_.resolve(*entry);
            return value != nullptr && !value->is_null();
        };
        const auto found = nearest_.find(page, parent, holds);
        auto value = [&](std::size_t key) {
            return found[key] == nullptr ? nullptr : document_.resolve(*found[key]->get(keys[key]));
        };
        PageEntries entries;
        // A Resources entry that is not a dictionary gives the page no resources, rather than
        // those of a node further up.
        if (found[0] != nullptr) entries.resources = document_.resolve_dictionary(*found[0]->get(keys[0]));
        entries.rotate = value(1);
        entries.media_box = value(2);
        return entries;
    }

private:
    const Document& document_;
    NearestHolders<3> nearest_;
};

// A page shown turned by its Rotate entry: positions as the reader sees them, so that lines
// read top to bottom on a landscape page made by turning a portrait one.
void turn_as_shown(const Document& document, const PageEntries& page, std::vector<TextItem>& items) {
    const Object* rotate = page.rotate;
    auto quarter_turns = rotate ? rotate->as_integer() : std::nullopt;
    // Only a whole number of quarter turns moves the items; a missing or other Rotate leaves them
    // as drawn.
    if (!quarter_turns || *quarter_turns % 90 != 0) return;
    // Normalised to 0 to 3: −90 gives 3 and 450 gives 1.
    int turns = static_cast<int>(((*quarter_turns / 90) % 4 + 4) % 4);
    if (turns == 0) return;
    // Without a MediaBox of four numbers, a box of 612 by 792 is assumed.
    double box[4] = {0, 0, 612, 792};
    if (const Object* media = page.media_box; media && media->as_array()) {
        const Array& values = *media->as_array();
        if (values.size() == 4) {
            double read[4];
            bool all = true;
            for (std::size_t k = 0; k < 4 && all; ++k) {
                const Object* value = document.resolve(values[k]);
                auto n = value ? value->number() : std::nullopt;
                all = n.has_value();
                if (n) read[k] = *n;
            }
            if (all) {
                // Corners are sorted, so a box given from top-right to bottom-left reads the same.
                box[0] = std::min(read[0], read[2]);
                box[1] = std::min(read[1], read[3]);
                box[2] = std::max(read[0], read[2]);
                box[3] = std::max(read[1], read[3]);
            }
        }
    }
    for (auto& item : items) {
        double x = item.x, y = item.y;
        switch (turns) {
            // With the box 0 0 612 792, an item at (100, 700) lands at (700, 512) for one turn,
            // (512, 92) for two and (92, 100) for three.
            case 1: item.x = static_cast<float>(y - box[1]); item.y = static_cast<float>(box[2] - x); break;
            case 2: item.x = static_cast<float>(box[2] - x); item.y = static_cast<float>(box[3] - y); break;
            default: item.x = static_cast<float>(box[3] - y); item.y = static_cast<float>(x - box[0]); break;
        }
    }
}

// An affine map in the PDF row-vector form: a point (x, y) goes to (a x + c y + e, b x + d y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This transformation followed by `next`.
    Matrix then(const Matrix& next) const {
        // The product of this matrix and next, so a point passes through this one first.
        return {a * next.a + b * next.c, a * next.b + b * next.d, c * next.a + d * next.c, c * next.b + d * next.d,
                e * next.a + f * next.c + next.e, e * next.b + f * next.d + next.f};
    }
    void translate(double tx, double ty) {
        // Moves the origin by (tx, ty) in this matrix's own units: with a = d = 2, translate(10,
        // 0) adds 20 to e.
        e += tx * a + ty * c;
        f += tx * b + ty * d;
    }
};

std::optional<Matrix> matrix_of(const std::vector<Object>& operands) {
    // The matrix is the last six operands; fewer than six, or any non-number among them, gives
    // none and the operator is ignored.
    if (operands.size() < 6) return std::nullopt;
    double v[6];
    for (std::size_t k = 0; k < 6; ++k) {
        auto n = operands[operands.size() - 6 + k].number();
        if (!n) return std::nullopt;
        v[k] = *n;
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// A non-number operand reads as 0.
double number(const Object& operand) { return operand.number().value_or(0.0); }

// A word gap is a move of more than a fifth of the font size: above the widest pair kerning of
// text fonts (about 0.15 of the size), below the narrowest word space of justified lines
// (TeX shrinks its 0.33 to 0.22, office suites' space glyphs are 0.25 to 0.33).
constexpr double word_gap = 0.2;
// Up to this many font sizes apart, two showings on one line are words of one sentence; a wider
// gap is a column.
constexpr double column_gap = 1.0;
// Forms inside forms, as deep as real files go; deeper ones are not drawn.
constexpr int max_form_depth = 32;
// Unmatched q beyond this depth are counted, not stored.
constexpr std::size_t max_saved_states = 1024;

// The graphics and text state that q and Q save together; bold and italic follow the last font
// that had a BaseFont entry.
struct GraphicsState {
    Matrix ctm;
    const PageFont* font = nullptr;
    double font_size = 12;
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scale = 1;
    double leading = 0;
    double rise = 0;
    bool bold = false;
    bool italic = false;
};

using FontMap = std::map<std::string, const PageFont*, std::less<>>;

// What one page may still use: decoded content (forms count each time they are drawn), text
// pieces and bytes of text.
struct PageBudget {
    std::size_t content_bytes = 0;
    std::size_t text_items = 0;
    std::size_t text_bytes = 0;
};

// The budget a page went over, if any.
enum class Overrun { None, Content, TextItems, TextBytes };

// Interprets one page's content and its forms into text items. It keeps the graphics and text
// state, decodes each shown string with the current font, and either joins it to the last item or
// starts a new one. The font caches and the item vector belong to the caller; the budget is
// counted down here, and an overrun ends the walk.
class PageWalker {
public:
    PageWalker(const Document& document, std::map<const Dictionary*, std::unique_ptr<PageFont>>& fonts,
               std::map<const Dictionary*, FontMap>& font_maps, std::uint32_t page, std::vector<TextItem>& items,
               PageBudget budget)
        : document_(document), fonts_(fonts), font_maps_(font_maps), page_(page), items_(items), left_(budget) {}

    Overrun overrun() const { return overrun_; }
    // Decoded content the forms used, each drawing counted.
    std::size_t form_bytes() const { return form_bytes_; }

    // Runs operations with the given resources at a form depth; draw_form calls it again for each
    // form, on the same state.
    void walk(const std::vector<Operation>& operations, const Dictionary* resources, int depth) {
        const FontMap& fonts = font_map_of(resources);
        for (const auto& operation : operations) {
            // Once any budget is exceeded, every remaining operator, here and in the enclosing
            // forms, is skipped.
            if (overrun_ != Overrun::None) return;
            const std::string& op = operation.op;
            const auto& operands = operation.operands;
            // Only one- and two-character operators matter to the text; longer ones, such as the
            // marked-content operators, are skipped.
            if (op.empty() || op.size() > 2) continue;
            switch (op[0]) {
                case 'q':
                    if (op.size() == 1) save();
                    break;
                case 'Q':
                    if (op.size() == 1) restore();
                    break;
                case 'c':
                    if (op == "cm") {
                        // The new CTM maps through m first, then through the old CTM.
                        if (auto m = matrix_of(operands)) state_.ctm = m->then(state_.ctm);
                    }
                    break;
                case 'B':
                    // BT starts both text matrices at the identity; ET needs no handling because
                    // the next BT resets them.
                    if (op == "BT") line_matrix_ = text_matrix_ = Matrix{};
                    break;
                case 'D':
                    if (op == "Do" && !operands.empty() && operands.back().as_name()) {
                        draw_form(operands.back().as_name()->bytes, resources, depth);
                    }
                    break;
                case 'T':
                    if (op.size() == 2) text_operator(op[1], operands, fonts);
                    break;
                // ' is T* followed by showing its last operand.
                case '\'':
                    next_line();
                    if (!operands.empty()) show(operands.back());
                    break;
                // " takes word spacing, character spacing and a string: with 3 1 (x) ", Tw becomes
                // 3 and Tc 1 before the line moves and x is shown.
                case '"':
                    if (operands.size() >= 3) {
                        state_.word_spacing = number(operands[operands.size() - 3]);
                        state_.char_spacing = number(operands[operands.size() - 2]);
                    }
                    next_line();
                    if (!operands.empty()) show(operands.back());
                    break;
                default: break;
            }
        }
    }

private:
    void text_operator(char second, const std::vector<Object>& operands, const FontMap& fonts) {
        switch (second) {
            case 'f':
                if (operands.size() >= 2) set_font(operands[0], operands[1], fonts);
                break;
            case 'd':
            case 'D':
                if (operands.size() >= 2) {
                    double ty = number(operands[1]);
                    // TD also sets the leading to −ty: 0 −14 TD makes later T* lines move down 14.
                    if (second == 'D') state_.leading = -ty;
                    move_line(number(operands[0]), ty);
                }
                break;
            case '*': next_line(); break;
            case 'm':
                if (auto m = matrix_of(operands)) line_matrix_ = text_matrix_ = *m;
                break;
            case 'L':
                if (!operands.empty()) state_.leading = number(operands.back());
                break;
            case 'c':
                if (!operands.empty()) state_.char_spacing = number(operands.back());
                break;
            case 'w':
                if (!operands.empty()) state_.word_spacing = number(operands.back());
                break;
            case 'z':
                // Tz is a percentage: 50 halves every horizontal advance.
                if (!operands.empty()) state_.horizontal_scale = number(operands.back()) / 100;
                break;
            case 's':
                if (!operands.empty()) state_.rise = number(operands.back());
                break;
            case 'j':
            case 'J':
                // Tj and TJ both hand each operand to show, which takes a string or an array.
                for (const auto& operand : operands) show(operand);
                break;
            default: break;
        }
    }

    void set_font(const Object& name_operand, const Object& size, const FontMap& fonts) {
        const Name* name = name_operand.as_name();
        const PageFont* font = nullptr;
        // A name that is not UTF-8 or not in the resources leaves no font; show then uses an empty
        // font with default widths.
        if (name && text::is_valid_utf8(name->bytes)) {
            auto found = fonts.find(name->bytes);
            if (found != fonts.end()) font = found->second;
        }
        state_.font = font;
        // Bold and italic change only with a font that has a BaseFont entry; otherwise the
        // previous style holds.
        if (font && font->base_font) {
            state_.bold = font->bold;
            state_.italic = font->italic;
        }
        if (size.is_number()) state_.font_size = number(size);
    }

    void move_line(double tx, double ty) {
        // The text position jumps to the new line start, dropping any advance from shown text.
        line_matrix_.translate(tx, ty);
        text_matrix_ = line_matrix_;
    }
    void next_line() { move_line(0, -state_.leading); }

    void save() {
        // Past the cap, q is only counted; restore spends those counts before popping, so each Q
        // pairs with its own q.
        if (saved_.size() < max_saved_states) {
            saved_.push_back(state_);
        } else {
            ++unsaved_;
        }
    }
    void restore() {
        if (unsaved_ > 0) {
            --unsaved_;
        } else if (!saved_.empty()) {
            state_ = saved_.back();
            saved_.pop_back();
        }
    }

    const FontMap& font_map_of(const Dictionary* resources) {
        // One FontMap per resources dictionary, kept across pages; a null pointer maps to an empty
        // map. font_maps_ is a std::map, so the returned reference stays valid while nested forms
        // insert their own maps.
        auto [slot, inserted] = font_maps_.try_emplace(resources);
        if (!inserted || !resources) return slot->second;
        const Object* font_entry = resources->get("Font");
        const Dictionary* font_dict = font_entry ? document_.resolve_dictionary(*font_entry) : nullptr;
        if (!font_dict) return slot->second;
        FontMap& fonts = slot->second;
        for (const auto& [key, value] : font_dict->entries()) {
            const Object* resolved = document_.resolve(value);
            const Dictionary* font = resolved ? resolved->as_dictionary() : nullptr;
            if (!font) continue;
            // A PageFont is built once per font dictionary and shared by every map and page that
            // names it.
            auto& cached = fonts_[font];
            if (!cached) cached = page_font_of(document_, *font);
            // Keys are made UTF-8 for set_font's lookup; keys that become equal after conversion
            // keep the later font.
            fonts.insert_or_assign(text::lossy_utf8(key), cached.get());
        }
        return fonts;
    }

    void draw_form(const std::string& name, const Dictionary* resources, int depth) {
        // Forms nested past max_form_depth, or beyond the page's count of drawn forms, are skipped
        // without an overrun.
        if (!resources || depth >= max_form_depth || forms_drawn_ >= limits::max_forms_drawn_per_page) return;
        const Object* xobjects_entry = resources->get("XObject");
        const Dictionary* xobjects = xobjects_entry ? document_.resolve_dictionary(*xobjects_entry) : nullptr;
        const Object* entry = xobjects ? xobjects->get(name) : nullptr;
        const Object* object = entry ? document_.resolve(*entry) : nullptr;
        const Stream* form = object ? object->as_stream() : nullptr;
        if (!form) return;
        const Object* subtype = form->dict.get("Subtype");
        const Object* kind = subtype ? document_.resolve(*subtype) : nullptr;
        // Only Form XObjects hold content; images draw no text.
        if (!kind || !kind->is_name("Form")) return;
        // A form that draws itself, directly or through others, is drawn once on that path.
        if (std::find(drawing_.begin(), drawing_.end(), form) != drawing_.end()) return;
        // Decoded once per page, however often the page draws it; each drawing counts its bytes.
        auto cached = form_operations_.find(form);
        if (cached == form_operations_.end()) {
            // Decoded under what the page has left; content_stream_data reports when it would
            // exceed that.
            Document::StreamData data = document_.content_stream_data(*form, left_.content_bytes);
            if (data.over_budget) {
                overrun_ = Overrun::Content;
                return;
            }
            FormContent content{data.bytes.size(), {}};
            // A form whose bytes do not parse as content draws nothing but is still charged.
            if (auto decoded = decode_content(data.bytes)) content.operations = std::move(*decoded);
            cached = form_operations_.emplace(form, std::move(content)).first;
        }
        // Each drawing charges the form's decoded size, so a form drawn three times costs three
        // times its bytes.
        if (cached->second.bytes > left_.content_bytes) {
            overrun_ = Overrun::Content;
            return;
        }
        left_.content_bytes -= cached->second.bytes;
        form_bytes_ += cached->second.bytes;
        const std::vector<Operation>& operations = cached->second.operations;
        ++forms_drawn_;

        // A form without its own Resources uses those of whatever draws it.
        const Dictionary* form_resources = resources;
        if (const Object* own = form->dict.get("Resources")) {
            if (const Dictionary* dict = document_.resolve_dictionary(*own)) form_resources = dict;
        }
        // Saved so that nothing the form does to state or matrices outlives it. The open item is
        // not saved, so text in a form can join text drawn before or after it.
        GraphicsState outer = state_;
        Matrix outer_line = line_matrix_, outer_text = text_matrix_;
        std::size_t outer_saved = saved_.size(), outer_unsaved = unsaved_;
        const Array* matrix = array_of(document_, form->dict.get("Matrix"));
        // The form's Matrix applies before its content, like a cm.
        if (matrix && matrix->size() == 6) {
            std::vector<Object> operands(matrix->begin(), matrix->end());
            if (auto m = matrix_of(operands)) state_.ctm = m->then(state_.ctm);
        }
        drawing_.push_back(form);
        walk(operations, form_resources, depth + 1);
        drawing_.pop_back();
        // Saved states the form pushed without a matching Q are dropped, and the outer overflow
        // count is put back.
        saved_.resize(std::min(saved_.size(), outer_saved));
        unsaved_ = outer_unsaved;
        state_ = outer;
        line_matrix_ = outer_line;
        text_matrix_ = outer_text;
    }

    struct Point {
        double x, y;
    };
    Point origin() const {
        // The text-space point (0, rise) through the text matrix and the CTM: the baseline origin
        // raised by Ts.
        Matrix m = text_matrix_.then(state_.ctm);
        return {state_.rise * m.c + m.e, state_.rise * m.d + m.f};
    }

    // Shows one string, or the strings and moves of a TJ array.
    void show(const Object& operand) {
        const PageFont* font = state_.font;
        static const PageFont no_font{};
        if (!font) font = &no_font;
        Matrix rendering = text_matrix_.then(state_.ctm);
        // The font size times the length of the text space's vertical unit on the page: Tf 1 with
        // Tm 12 0 0 12 gives 12.
        double shown_size = std::abs(state_.font_size) * std::hypot(rendering.c, rendering.d);
        Point start = origin();
        std::string text;
        bool leading_gap = false;
        auto show_string = [&](const std::string& bytes) {
            std::size_t first = text.size();
            for (std::size_t pos = 0; pos < bytes.size();) {
                auto code = font->decoder.next_code(bytes, pos);
                std::size_t before = text.size();
                font->decoder.append_text(code, text);
                // The whole text built by this showing is tested against what the page has left;
                // the budget itself is charged later, in place.
                if (text.size() > left_.text_bytes) {
                    overrun_ = Overrun::TextBytes;
                    return;
                }
                double w = glyph_width(font->widths, code, std::string_view(text).substr(before)) / 1000.0;
                // A width of 500 at size 10 with Tc 1 advances 6; Tw is added only for the single
                // byte 32, and Tz scales the sum.
                double advance = w * state_.font_size + state_.char_spacing;
                if (code.length == 1 && code.value == 32) advance += state_.word_spacing;
                text_matrix_.translate(advance * state_.horizontal_scale, 0);
            }
            // Decoders that pass bytes through may leave invalid UTF-8, which is repaired here for
            // this string only.
            if (font->decoder.reads_raw_bytes()) {
                std::string valid = text::lossy_utf8(std::string_view(text).substr(first));
                text.resize(first);
                text += valid;
            }
            expand_ligatures(text, first);
        };
        if (const String* string = operand.as_string()) {
            show_string(string->bytes);
        } else if (const Array* array = operand.as_array()) {
            for (const auto& element : *array) {
                if (overrun_ != Overrun::None) return;
                if (const String* piece = element.as_string()) {
                    show_string(piece->bytes);
                } else if (auto n = element.number()) {
                    // A TJ number is in thousandths of an em, subtracted from the position: −250
                    // moves 0.25 em right, more than word_gap, so a space is added, while a
                    // kerning of −120 adds none. Tc and Tw do not apply to these moves.
                    double move = -*n / 1000.0;
                    text_matrix_.translate(move * state_.font_size * state_.horizontal_scale, 0);
                    if (move > word_gap) {
                        if (!text::has_visible_text(text)) {
                            // A gap before any visible text is kept for place, which decides
                            // whether it separates this showing from the item before it.
                            leading_gap = true;
                        } else if (text.back() != ' ') {
                            text += ' ';
                        }
                    }
                }
            }
        } else {
            return;
        }
        if (overrun_ != Overrun::None) return;
        Point end = origin();
        // Start and end are page-space points before and after the showing, so place can measure
        // the gap from the previous one.
        place(std::move(text), leading_gap, font, shown_size, start, end, rendering);
    }

    // Joins what was shown to the item before it when both stand on one line as parts of one
    // sentence; else it becomes an item of its own.
    void place(std::string text, bool leading_gap, const PageFont* font, double size, Point start, Point end,
               const Matrix& rendering) {
        bool visible = text::has_visible_text(text);
        bool blank_inside = !visible && !text.empty();
        double gap = 0;
        bool same_line = false;
        // Different subset fonts of one face count as the same face.
        bool same_face = open_font_ == font || (!font->face.empty() && open_font_ && open_font_->face == font->face);
        // Joining needs the same face, a size within 1 % and the same style as the last item.
        if (open_ && same_face && std::abs(open_size_ - size) <= 0.01 * size &&
            items_.back().bold == state_.bold && items_.back().italic == state_.italic) {
            // Measured along the direction of the text, so rotated and mirrored lines join too.
            double dx = rendering.a, dy = rendering.b;
            double length = std::hypot(dx, dy);
            if (length > 0) {
                dx /= length;
                dy /= length;
                double ox = start.x - open_end_.x, oy = start.y - open_end_.y;
                // gap runs along the line from where the last showing ended, off_line across it.
                // At size 10, a start 3 units on joins with a space (3 > 2), 15 units on starts a
                // new item, and 2 units higher still joins while 3 does not.
                gap = ox * dx + oy * dy;
                double off_line = -ox * dy + oy * dx;
                same_line = std::abs(off_line) <= 0.25 * size && gap >= -0.25 * size && gap <= column_gap * size;
            }
        }
        if (!visible) {
            // A blank shown on its own is the gap between two words.
            if (same_line) {
                open_end_ = end;
                // Remembers a blank so that the next visible showing on the line joins with a
                // space.
                pending_blank_ = pending_blank_ || blank_inside || leading_gap;
            }
            return;
        }
        // One byte more than the text, for the space a join may add.
        if (text.size() + 1 > left_.text_bytes) {
            overrun_ = Overrun::TextBytes;
            return;
        }
        if (same_line) {
            std::string& joined = items_.back().text;
            bool blank = pending_blank_ || leading_gap || gap > word_gap * size;
            // No second space when either side already has one.
            if (blank && joined.back() != ' ' && text.front() != ' ') {
                joined += ' ';
                --left_.text_bytes;
            }
            left_.text_bytes -= text.size();
            joined += text;
            open_end_ = end;
            pending_blank_ = false;
            return;
        }
        // A new item needs a piece left in the page's item budget.
        if (left_.text_items == 0) {
            overrun_ = Overrun::TextItems;
            return;
        }
        --left_.text_items;
        left_.text_bytes -= text.size();
        // The item keeps its start position, rendered size, page number and the current style.
        items_.push_back(TextItem{std::move(text), static_cast<float>(start.x), static_cast<float>(start.y),
                                  static_cast<float>(size), page_, state_.bold, state_.italic});
        open_ = true;
        open_font_ = font;
        open_size_ = size;
        open_end_ = end;
        pending_blank_ = false;
    }

    const Document& document_;
    std::map<const Dictionary*, std::unique_ptr<PageFont>>& fonts_;
    std::map<const Dictionary*, FontMap>& font_maps_;
    // The one-based page number given to each item.
    std::uint32_t page_;
    std::vector<TextItem>& items_;

    GraphicsState state_;
    // States saved by q, up to max_saved_states.
    std::vector<GraphicsState> saved_;
    // Each q seen past the cap and not yet matched by a Q.
    std::size_t unsaved_ = 0;
    // Start of the current line; Td, TD, T*, ' and " and Tm move it.
    Matrix line_matrix_;
    Matrix text_matrix_;
    // Forms being drawn on the current path, for the cycle test.
    std::vector<const Stream*> drawing_;
    struct FormContent {
        std::size_t bytes;
        std::vector<Operation> operations;
    };
    // Each form's decoded size and operations, keyed by its stream, for this page.
    std::map<const Stream*, FormContent> form_operations_;
    // Forms drawn on this page at any depth, checked against limits::max_forms_drawn_per_page.
    std::size_t forms_drawn_ = 0;
    // What the page may still use, charged as content and text are consumed.
    PageBudget left_;
    Overrun overrun_ = Overrun::None;
    std::size_t form_bytes_ = 0;

    // The item that later showings may still join.
    bool open_ = false;
    // The font, rendered size and end point of the open item's last showing, for the join test.
    const PageFont* open_font_ = nullptr;
    double open_size_ = 0;
    Point open_end_{0, 0};
    // Set by a blank seen since the last visible join.
    bool pending_blank_ = false;
};

}  // namespace

bool base_font_is_bold(std::string_view base_font) {
    // Substring tests after the tag and ASCII lower-casing: "ABCDEF+Arial-BoldMT" is bold by
    // "bold".
    return contains_any(text::lower_ascii(without_subset_tag(base_font)), {"bold", "bd", "heavy"});
}

bool base_font_is_italic(std::string_view base_font) {
    // "Times-Italic" is italic by "italic".
    return contains_any(text::lower_ascii(without_subset_tag(base_font)), {"italic", "oblique", "it"});
}

std::expected<void, std::string> extract_text_items_by_page(const std::filesystem::path& path,
                                                             const PageItemsSink& sink) {
    auto document = Document::load(path);
    if (!document) return std::unexpected(fmt::format("Failed to load PDF: {}", document.error()));
    // Both caches live for the whole document, so a font used on many pages is parsed once.
    std::map<const Dictionary*, std::unique_ptr<PageFont>> fonts;
    std::map<const Dictionary*, FontMap> font_maps;
    // Page ids in page order; items carry index + 1.
    std::vector<ObjectId> pages = document->page_map();
    InheritedEntries inherited(*document);
    std::vector<TextItem> items;

    const std::size_t file_bytes = document->source_size();
    const std::size_t page_content = limits::page_content_budget(file_bytes);
    const std::size_t document_content = limits::document_content_budget(file_bytes);
    const std::size_t document_items = limits::document_text_items_budget(file_bytes);
    const std::size_t document_text = limits::document_text_budget(file_bytes);
    PageBudget left{document_content, document_items, document_text};
    auto megabytes = [](std::size_t bytes) { return bytes >> 20; };

    for (std::size_t index = 0; index < pages.size(); ++index) {
        const std::size_t number = index + 1;
        // Each budget is the page's own limit or what the document has left, whichever is smaller.
        const PageBudget budget{std::min(page_content, left.content_bytes),
                                std::min(limits::max_text_items_per_page, left.text_items),
                                std::min(limits::max_page_text_bytes, left.text_bytes)};
        auto over_content = [&] {
            // When the page's own limit was the smaller, the message blames the page; otherwise it
            // blames the document's total.
            if (budget.content_bytes == page_content) {
                return fmt::format("Page {}: its content decodes to more than {} MB, more than one page may hold",
                                   number, megabytes(page_content));
            }
            return fmt::format("Page {}: the document's content decodes to more than {} MB by this page", number,
                               megabytes(document_content));
        };
        // Content past the page's budget stops the run before it is parsed.
        Document::PageContent content = document->page_content(pages[index], budget.content_bytes);
        if (content.over_budget) return std::unexpected(over_content());
        auto operations = decode_content(content.bytes);
        if (!operations) {
            // Bytes that came through their filters yet hold no content (a Contents entry that
            // names the XML metadata, say) show nothing; only content that could not be
            // decoded at all fails.
            if (content.undecoded) {
                return std::unexpected(fmt::format("Failed to decode content: {}", operations.error()));
            }
            operations.emplace();
        }
        const Object* page_object = document->get(pages[index]);
        const Dictionary* page = page_object ? page_object->as_dictionary() : nullptr;
        // A page id that holds no dictionary gets no resources and no rotation.
        const PageEntries entries = page ? inherited.of(*page) : PageEntries{};
        items.clear();
        PageBudget walk_budget = budget;
        // Forms get only what remains after the page's own content.
        walk_budget.content_bytes -= content.bytes.size();
        PageWalker walker(*document, fonts, font_maps, static_cast<std::uint32_t>(number), items, walk_budget);
        walker.walk(*operations, entries.resources, 0);
        switch (walker.overrun()) {
            case Overrun::None: break;
            case Overrun::Content: return std::unexpected(over_content());
            case Overrun::TextItems:
                // As for content, the message names the page when its own limit was the one
                // reached.
                if (budget.text_items == limits::max_text_items_per_page) {
                    return std::unexpected(fmt::format("Page {}: it shows more than {} pieces of text", number,
                                                       limits::max_text_items_per_page));
                }
                return std::unexpected(fmt::format("Page {}: the document shows more than {} pieces of text by this page",
                                                   number, document_items));
            case Overrun::TextBytes:
                if (budget.text_bytes == limits::max_page_text_bytes) {
                    return std::unexpected(fmt::format("Page {}: it shows more than {} MB of text", number,
                                                       megabytes(limits::max_page_text_bytes)));
                }
                return std::unexpected(fmt::format("Page {}: the document shows more than {} MB of text by this page",
                                                   number, megabytes(document_text)));
        }
        // Charges the document with this page's own content, each form drawing, its items and
        // their bytes; the walker was held to a budget no larger than what was left, so each
        // subtraction stays within it.
        left.content_bytes -= content.bytes.size() + walker.form_bytes();
        left.text_items -= items.size();
        for (const auto& item : items) left.text_bytes -= item.text.size();
        // Rotation applies after the walk, so joining measured positions as drawn.
        if (page) turn_as_shown(*document, entries, items);
        // An error from the sink ends the run and is returned as it is.
        if (auto taken = sink(items); !taken) return taken;
    }
    return {};
}

std::expected<std::vector<TextItem>, std::string> extract_text_items(const std::filesystem::path& path) {
    std::vector<TextItem> all;
    // Each page's items are moved to the end, so the result is in page order.
    auto done = extract_text_items_by_page(path, [&](std::vector<TextItem>& page) -> std::expected<void, std::string> {
        all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return all;
}

void sort_text_items_by_x(std::vector<TextItem>& items) {
    // Orders by x alone; y and page play no part.
    stable_merge_sort(items, [](const TextItem& a, const TextItem& b) { return a.x < b.x; });
}

}  // namespace trovik::pdf
