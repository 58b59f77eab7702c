// The text pages of Create: lines of 12 pt from the top of an A4 page, kept inside the right
// margin, in Helvetica where WinAnsiEncoding can show the text, else in embedded font subsets.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>
#include <utility>

#include "pdf/creator.hpp"
#include "pdf/text_fonts.hpp"
#include "text/text.hpp"

namespace trovik::pdf {

namespace {

constexpr double text_left = 50;
constexpr double text_right = 545;
constexpr double text_top = 800;
constexpr double line_step = 14;
constexpr double text_bottom = 50;
constexpr double font_size = 12;
constexpr std::size_t max_line_bytes = 90;
constexpr std::string_view text_page_start = "BT /F1 12 Tf ";
using text::replacement_character;

Object a4_media_box() { return Object(Array{Object(0), Object(0), Object(595), Object(842)}); }

std::string whole_number(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

// Byte length of the White_Space character at `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    const text::Decoded d = text::decode_utf8_at(text, at);
    return text::is_white_space(d.code_point) ? d.length : 0;
}

// The next word of a line from `at` on, moving `at` past it; empty when none is left. Words
// are taken one at a time: a line may be the whole of a large text.
std::string_view next_word(std::string_view line, std::size_t& at) {
    while (at < line.size()) {
        const std::size_t space = white_space_at(line, at);
        if (space == 0) break;
        at += space;
    }
    const std::size_t start = at;
    while (at < line.size() && white_space_at(line, at) == 0) ++at;
    return line.substr(start, at - start);
}

// Characters that show nothing and take no room; they are dropped, not marked.
bool is_invisible(char32_t c) {
    return c == 0xFEFF || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0xFE00 && c <= 0xFE0F);
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

struct Glyph {
    std::uint8_t font = 0;    // index of the font resource: 0 is F1
    std::uint16_t code = 0;   // WinAnsi byte or glyph number
    std::uint8_t bytes = 0;   // UTF-8 bytes of the character it stands for
    double width = 0;         // points
};

// The fonts of one text: chosen once for the whole text, so every page of it agrees.
class TextFonts {
public:
    explicit TextFonts(std::string_view text) {
        const auto& faces = text_faces();
        bool win_ansi = true;
        std::vector<bool> needed(faces.size(), false);
        for (std::size_t at = 0; at < text.size();) {
            if (const std::size_t space = white_space_at(text, at); space > 0) {
                at += space;
                continue;
            }
            const auto [c, length, well_formed] = text::decode_utf8_at(text, at);
            at += length;
            if (is_invisible(c) || (!is_control(c) && win_ansi_code(c))) continue;
            win_ansi = false;
            const char32_t wanted = is_control(c) ? replacement_character : c;
            needed[face_index(wanted).value_or(replacement_face().value_or(0))] = true;
        }
        if (win_ansi || faces.empty()) return;
        // F1 shows the blanks between words.
        needed[0] = true;
        slot_of_face_.assign(faces.size(), -1);
        for (std::size_t k = 0; k < faces.size(); ++k) {
            if (!needed[k]) continue;
            slot_of_face_[k] = static_cast<int>(fonts_.size());
            fonts_.push_back(std::make_unique<EmbeddedFont>(*faces[k]));
        }
    }

    bool embedded() const { return !fonts_.empty(); }

    // The glyphs of one word, appended to `out`.
    void shape(std::string_view word, std::vector<Glyph>& out) {
        shape_each(word, [&](const Glyph& glyph) {
            out.push_back(glyph);
            return true;
        });
    }

    // Hands the glyphs of a word to `take` one by one, until it returns false.
    template <class Take>
    void shape_each(std::string_view word, Take&& take) {
        for (std::size_t at = 0; at < word.size();) {
            const auto [c, length, well_formed] = text::decode_utf8_at(word, at);
            at += length;
            if (is_invisible(c)) continue;
            Glyph glyph = glyph_for(is_control(c) ? replacement_character : c);
            glyph.bytes = static_cast<std::uint8_t>(length);
            if (!take(glyph)) return;
        }
    }

    Glyph blank() { return glyph_for(U' '); }

    // Appends the operators that show the glyphs; `current_font` is the font set on the page.
    void show(const std::vector<Glyph>& glyphs, std::uint8_t& current_font, std::string& content) const {
        if (!embedded()) {
            content += '(';
            for (const Glyph& glyph : glyphs) {
                const auto byte = static_cast<char>(glyph.code);
                if (byte == '\\' || byte == '(' || byte == ')') content += '\\';
                content += byte;
            }
            content += ") Tj ";
            return;
        }
        if (glyphs.empty()) {
            content += "() Tj ";
            return;
        }
        for (std::size_t k = 0; k < glyphs.size();) {
            const std::uint8_t font = glyphs[k].font;
            if (font != current_font) {
                content += fmt::format("/F{} 12 Tf ", font + 1);
                current_font = font;
            }
            content += '<';
            for (; k < glyphs.size() && glyphs[k].font == font; ++k) content += fmt::format("{:04X}", glyphs[k].code);
            content += "> Tj ";
        }
    }

    // The Font entry of a page's resources; the fonts are stored after the text's pages.
    Dictionary font_resources() const {
        Dictionary fonts;
        for (std::size_t k = 0; k < std::max<std::size_t>(fonts_.size(), 1); ++k) fonts.set(fmt::format("F{}", k + 1), Object());
        return fonts;
    }

    // Stores the fonts and points the pages' font resources at them. Helvetica is one shared
    // object like the embedded fonts: a direct font dictionary naming an encoding upsets
    // poppler's font cache ("xref num ... not found").
    std::expected<void, std::string> store(Document& document, const std::vector<ObjectId>& pages) const {
        std::vector<ObjectId> ids;
        if (!embedded()) {
            ids.push_back(document.store_next(Object(Dictionary{
                {"Type", Object::name("Font")},
                {"Subtype", Object::name("Type1")},
                {"BaseFont", Object::name("Helvetica")},
                {"Encoding", Object::name("WinAnsiEncoding")},
            })));
        }
        for (const auto& font : fonts_) {
            auto id = font->store(document);
            if (!id) return std::unexpected(id.error());
            ids.push_back(*id);
        }
        for (ObjectId page : pages) {
            Object* object = document.get_mut(page);
            Dictionary* dict = object != nullptr ? object->as_dictionary() : nullptr;
            Object* resources = dict != nullptr ? dict->get_mut("Resources") : nullptr;
            Object* fonts = resources != nullptr && resources->as_dictionary() != nullptr
                                ? resources->as_dictionary()->get_mut("Font")
                                : nullptr;
            if (fonts == nullptr || fonts->as_dictionary() == nullptr) continue;
            for (std::size_t k = 0; k < ids.size(); ++k) {
                if (Object* entry = fonts->as_dictionary()->get_mut(fmt::format("F{}", k + 1))) *entry = Object::reference(ids[k]);
            }
        }
        return {};
    }

private:
    static std::optional<std::size_t> face_index(char32_t c) {
        const auto& faces = text_faces();
        for (std::size_t k = 0; k < faces.size(); ++k) {
            if (faces[k]->glyph(c) != 0) return k;
        }
        return std::nullopt;
    }
    static std::optional<std::size_t> replacement_face() { return face_index(replacement_character); }

    Glyph glyph_for(char32_t c) {
        Glyph glyph;
        if (!embedded()) {
            glyph.code = win_ansi_code(c).value_or('?');
            glyph.width = helvetica_advance(static_cast<unsigned char>(glyph.code)) * font_size / 1000;
            return glyph;
        }
        const auto& faces = text_faces();
        std::optional<std::size_t> face = face_index(c);
        char32_t shown = c;
        char32_t meant = c;
        if (!face) {
            face = replacement_face();
            shown = face ? replacement_character : U'?';
            meant = replacement_character;
        }
        const std::size_t index = face.value_or(0);
        const int slot = slot_of_face_[index];
        glyph.font = static_cast<std::uint8_t>(slot);
        glyph.code = faces[index]->glyph(shown);
        glyph.width = faces[index]->advance(glyph.code) * font_size / 1000;
        fonts_[static_cast<std::size_t>(slot)]->use(glyph.code, meant);
        return glyph;
    }

    std::vector<std::unique_ptr<EmbeddedFont>> fonts_;
    std::vector<int> slot_of_face_;
};

// The page being filled and the pages closed so far.
class TextLayout {
public:
    TextLayout(Document& document, TextFonts& fonts) : document_(document), fonts_(fonts) { start_page(); }

    std::expected<void, std::string> blank_line() {
        if (!first_line_) content_ += "0 -14 Td () Tj ";
        return next_line();
    }

    std::expected<void, std::string> place_line(const std::vector<Glyph>& glyphs) {
        if (first_line_) {
            content_ += fmt::format("{} {} Td ", whole_number(text_left), whole_number(y_));
            first_line_ = false;
        } else {
            content_ += "0 -14 Td ";
        }
        fonts_.show(glyphs, current_font_, content_);
        return next_line();
    }

    // A page that holds no placed line at the end is not made.
    std::expected<std::vector<ObjectId>, std::string> finish() {
        if (!first_line_) {
            if (auto closed = close_page(); !closed) return std::unexpected(closed.error());
        }
        return std::move(pages_);
    }

private:
    std::expected<void, std::string> next_line() {
        y_ -= line_step;
        if (y_ < text_bottom) {
            if (auto closed = close_page(); !closed) return closed;
            start_page();
        }
        return {};
    }

    std::expected<void, std::string> close_page() {
        content_ += "ET";
        auto page = add_text_page(document_, std::move(content_), fonts_.font_resources());
        if (!page) return std::unexpected(page.error());
        pages_.push_back(*page);
        return {};
    }

    void start_page() {
        content_ = text_page_start;
        y_ = text_top;
        first_line_ = true;
        current_font_ = 0;
    }

    Document& document_;
    TextFonts& fonts_;
    std::string content_;
    double y_ = text_top;
    bool first_line_ = true;
    std::uint8_t current_font_ = 0;
    std::vector<ObjectId> pages_;
};

// One output line being gathered.
struct Line {
    std::vector<Glyph> glyphs;
    std::size_t bytes = 0;
    double width = 0;

    bool empty() const { return glyphs.empty() && bytes == 0; }
    void add(const Glyph& glyph) {
        glyphs.push_back(glyph);
        bytes += glyph.bytes;
        width += glyph.width;
    }
    void clear() { *this = Line{}; }
};

}  // namespace

std::expected<std::vector<ObjectId>, std::string> add_text_pages(Document& document, std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    TextFonts fonts(text);
    TextLayout layout(document, fonts);
    const Glyph blank = fonts.blank();
    constexpr double max_width = text_right - text_left;
    std::vector<Glyph> word_glyphs;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        std::size_t word_at = 0;
        std::string_view word = next_word(line, word_at);
        if (word.empty()) {
            if (auto placed = layout.blank_line(); !placed) return std::unexpected(placed.error());
            continue;
        }
        Line current;
        std::expected<void, std::string> placed;
        // A word wider than the line is broken where the next character would pass the margin.
        const auto add_glyph = [&](const Glyph& glyph) {
            if (!current.glyphs.empty() && current.width + glyph.width > max_width) {
                placed = layout.place_line(current.glyphs);
                if (!placed) return false;
                current.clear();
            }
            current.add(glyph);
            return true;
        };
        for (; !word.empty(); word = next_word(line, word_at)) {
            // A word longer than a line can hold is never measured whole: it starts a line of its
            // own whatever its width, and its glyphs are placed as they are shaped.
            const bool fits_a_line = word.size() <= max_line_bytes;
            double word_width = 0;
            if (fits_a_line) {
                word_glyphs.clear();
                fonts.shape(word, word_glyphs);
                for (const Glyph& glyph : word_glyphs) word_width += glyph.width;
            }
            if (!current.empty() && (current.bytes + 1 + word.size() > max_line_bytes ||
                                     current.width + blank.width + word_width > max_width)) {
                if (placed = layout.place_line(current.glyphs); !placed) return std::unexpected(placed.error());
                current.clear();
            }
            if (!current.empty()) {
                Glyph space = blank;
                space.bytes = 1;
                current.add(space);
            }
            std::size_t shown = 0;
            if (fits_a_line) {
                for (const Glyph& glyph : word_glyphs) {
                    if (!add_glyph(glyph)) return std::unexpected(placed.error());
                }
                shown = word_glyphs.size();
            } else {
                fonts.shape_each(word, [&](const Glyph& glyph) {
                    ++shown;
                    return add_glyph(glyph);
                });
                if (!placed) return std::unexpected(placed.error());
            }
            // A word of nothing visible still counts toward the byte limit.
            if (shown == 0) current.bytes += word.size();
        }
        if (placed = layout.place_line(current.glyphs); !placed) return std::unexpected(placed.error());
    }
    auto pages = layout.finish();
    if (!pages) return pages;
    if (auto stored = fonts.store(document, *pages); !stored) return std::unexpected(stored.error());
    return pages;
}

std::expected<ObjectId, std::string> add_text_page(Document& document, std::string content, Dictionary fonts) {
    const ObjectId contents = document.store_next(Document::make_stream(Dictionary{}, std::move(content)));
    Dictionary page{
        {"Type", Object::name("Page")},
        {"MediaBox", a4_media_box()},
        {"Contents", Object::reference(contents)},
        {"Resources", Object(Dictionary{{"Font", Object(std::move(fonts))}})},
    };
    return document.store_next(Object(std::move(page)));
}

}  // namespace trovik::pdf
