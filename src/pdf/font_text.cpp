/*
 * Turns the bytes a text-showing operation shows into UTF-8 through a font: a parsed ToUnicode
 * CMap, a 256-entry byte encoding built from a base encoding and Differences, or the bytes
 * themselves. ToUnicodeMap::parse reads the CMap with the local Tokenizer, collecting code-space
 * ranges, bfchar entries and bfrange ranges. It then sorts them and drops duplicates so that the
 * first entry read for a code wins, and cuts the ranges into disjoint segments for lookup. A
 * FontDecoder first splits bytes into codes (by the map's code spaces, one byte, or two bytes) and
 * then turns each code into text. Exact entries come first, then ranges, then the fallback
 * encoding, then U+FFFD; decode repairs the result into valid UTF-8.
 */
#include "pdf/font_text.hpp"

#include <algorithm>
#include <cctype>

#include "pdf/encoding_tables.hpp"
#include "pdf/model/lexer.hpp"
#include "pdf/model/limits.hpp"
#include "text/text.hpp"

namespace trovik::pdf {

namespace {

// Callers here pass two to six digits, so the value fits in 32 bits; any character that is not a
// hex digit makes the whole parse fail.
std::optional<std::uint32_t> parse_hex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = text::hex_digit_value(c);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return value;
}

// Length goes in the high half, so sorting by key orders by code length first, then code: a
// one-byte 0x41 and a two-byte 0x0041 are different keys.
std::uint64_t key_of(std::uint8_t length, std::uint32_t code) {
    return (static_cast<std::uint64_t>(length) << 32) | code;
}

// Big-endian: the bytes 01 02 give 0x0102; sources are capped at four bytes, so a code always
// fits.
std::uint32_t code_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// The tokens of a CMap program; only what ToUnicode maps use.
struct Token {
    enum Kind { HexString, LiteralString, Name, ArrayOpen, ArrayClose, Word, End } kind = End;
    std::string text;  // string bytes, name or word
};

// Reads from a view it does not own, so the CMap text must outlive the tokenizer.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view input) : in_(input) {}

    // A loop, not a recursion: a map may hold any number of stray delimiters in a row.
    Token next() {
        for (;;) {
            Token token;
            if (one_token(token)) return token;
        }
    }

private:
    // False when it only passed over a stray delimiter.
    bool one_token(Token& out) {
        // Skips white space and % comments, which run to the end of the line, in any order until a
        // real character or the end.
        for (;;) {
            while (pos_ < in_.size() && lexer::is_white(in_[pos_])) ++pos_;
            if (pos_ < in_.size() && in_[pos_] == '%') {
                while (pos_ < in_.size() && in_[pos_] != '\n' && in_[pos_] != '\r') ++pos_;
                continue;
            }
            break;
        }
        out = token_at();
        // An empty Word can only come from a stray delimiter; End is not a Word, so the end of
        // input is returned and stops the callers' loops.
        return out.kind != Token::Word || !out.text.empty();
    }

    Token token_at() {
        if (pos_ >= in_.size()) return {};
        char c = in_[pos_];
        // Dictionary brackets come back as plain words, so a section loop that expects strings
        // stops on them.
        if (c == '<' && pos_ + 1 < in_.size() && in_[pos_ + 1] == '<') {
            pos_ += 2;
            return {Token::Word, "<<"};
        }
        if (c == '>' && pos_ + 1 < in_.size() && in_[pos_ + 1] == '>') {
            pos_ += 2;
            return {Token::Word, ">>"};
        }
        if (c == '<') return hex_string();
        if (c == '(') return literal_string();
        if (c == '[') {
            ++pos_;
            return {Token::ArrayOpen, {}};
        }
        if (c == ']') {
            ++pos_;
            return {Token::ArrayClose, {}};
        }
        if (c == '/') {
            ++pos_;
            return {Token::Name, regular()};
        }
        std::string word = regular();
        if (word.empty()) ++pos_;  // a stray delimiter such as '>', '{' or ')'
        return {Token::Word, std::move(word)};
    }


    std::string regular() {
        std::size_t start = pos_;
        while (pos_ < in_.size() && lexer::is_regular(in_[pos_])) ++pos_;
        return std::string(in_.substr(start, pos_ - start));
    }

    // A missing closing '>' reads to the end of the input.
    Token hex_string() {
        ++pos_;
        std::string digits;
        // Characters that are not hex digits, white space among them, are skipped.
        while (pos_ < in_.size() && in_[pos_] != '>') {
            if (std::isxdigit(static_cast<unsigned char>(in_[pos_]))) digits += in_[pos_];
            ++pos_;
        }
        if (pos_ < in_.size()) ++pos_;
        // An odd count is padded with a zero, so <A> gives the byte 0xA0.
        if (digits.size() % 2 == 1) digits += '0';
        std::string bytes;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            // Each pair holds two checked hex digits, so the parse cannot fail here.
            bytes += static_cast<char>(*parse_hex(std::string_view(digits).substr(i, 2)));
        }
        return {Token::HexString, std::move(bytes)};
    }

    // Parentheses nest by depth; an unclosed string runs to the end of the input.
    Token literal_string() {
        ++pos_;
        std::string bytes;
        int depth = 1;
        while (pos_ < in_.size()) {
            char c = in_[pos_++];
            if (c == '\\' && pos_ < in_.size()) {
                char e = in_[pos_++];
                switch (e) {
                    case 'n': bytes += '\n'; break;
                    case 'r': bytes += '\r'; break;
                    case 't': bytes += '\t'; break;
                    case 'b': bytes += '\b'; break;
                    case 'f': bytes += '\f'; break;
                    default:
                        // Up to three octal digits; the value is masked to one byte, so \777 gives
                        // 0xFF.
                        if (e >= '0' && e <= '7') {
                            int value = e - '0';
                            for (int k = 0; k < 2 && pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '7'; ++k) {
                                value = value * 8 + (in_[pos_++] - '0');
                            }
                            bytes += static_cast<char>(value & 0xFF);
                        } else if (e != '\n' && e != '\r') {
                            bytes += e;
                        }
                }
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) break;
            bytes += c;
        }
        return {Token::LiteralString, std::move(bytes)};
    }

    std::string_view in_;
    std::size_t pos_ = 0;
};

bool is_string(const Token& t) { return t.kind == Token::HexString || t.kind == Token::LiteralString; }

// A destination string as far as the CMap format allows one, without a lone first half of a
// surrogate pair at the cut.
std::u16string destination_units(std::string_view bytes) {
    // A cut through the middle of a pair leaves only a high surrogate at the end, which is dropped
    // so that the UTF-8 conversion gets whole characters.
    if (bytes.size() <= limits::max_cmap_destination_bytes) return text::utf16be_units(bytes);
    std::u16string units = text::utf16be_units(bytes.substr(0, limits::max_cmap_destination_bytes));
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    return units;
}

// The destination of a bfchar entry: UTF-16BE bytes, or a glyph name.
std::optional<std::string> destination_text(const Token& t) {
    // Gives nullopt for any token that is neither a string nor a name, such as an array bracket or
    // a word.
    if (is_string(t)) return text::utf16_to_utf8(destination_units(t.text));
    if (t.kind == Token::Name) {
        // A "uni" name of more groups than a destination string holds is cut alike.
        constexpr std::size_t longest = 3 + 4 * (limits::max_cmap_destination_bytes / 2);
        // Four hex digits stand for each two-byte unit, after the three letters of "uni".
        return glyph_name_text(std::string_view(t.text).substr(0, longest));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> glyph_name_text(std::string_view name) {
    // Only the first period counts, and not at position 0, so "A.sc" looks up "A" while ".notdef"
    // is looked up whole.
    if (auto dot = name.find('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    const auto& names = encoding_data::glyph_names;
    // The binary search relies on glyph_names being sorted by name.
    auto found = std::lower_bound(names.begin(), names.end(), name,
                                  [](const encoding_data::GlyphName& g, std::string_view n) { return g.name < n; });
    if (found != names.end() && found->name == name) {
        std::string out;
        text::append_utf8(out, found->unicode);
        return out;
    }
    // Surrogate values are not characters, in either form.
    auto usable = [](std::uint32_t c) { return text::is_scalar_value(c); };
    // "uni00410042" gives "AB"; one bad group rejects the name, and it is not then tried as the
    // "u" form.
    if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
        std::string out;
        for (std::size_t i = 3; i < name.size(); i += 4) {
            auto value = parse_hex(name.substr(i, 4));
            if (!value || !usable(*value)) return std::nullopt;
            text::append_utf8(out, *value);
        }
        return out;
    }
    // Four to six hex digits, so "u1F600" gives U+1F600.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        auto value = parse_hex(name.substr(1));
        if (!value || !usable(*value)) return std::nullopt;
        std::string out;
        text::append_utf8(out, *value);
        return out;
    }
    return std::nullopt;
}

std::optional<BaseEncoding> base_encoding_named(std::string_view name) {
    if (name == "WinAnsiEncoding") return BaseEncoding::WinAnsi;
    if (name == "MacRomanEncoding") return BaseEncoding::MacRoman;
    if (name == "StandardEncoding") return BaseEncoding::Standard;
    if (name == "PDFDocEncoding") return BaseEncoding::PdfDoc;
    return std::nullopt;
}

// Any value not named in the chain uses the standard table.
ByteEncoding byte_encoding(BaseEncoding base) {
    const std::array<char16_t, 256>& table = base == BaseEncoding::WinAnsi    ? encoding_data::win_ansi
                                             : base == BaseEncoding::MacRoman ? encoding_data::mac_roman
                                             : base == BaseEncoding::PdfDoc   ? encoding_data::pdf_doc
                                                                              : encoding_data::standard;
    ByteEncoding encoding;
    for (std::size_t code = 0; code < 256; ++code) {
        // A zero entry leaves the code's string empty, which marks it undefined.
        if (table[code] != 0) text::append_utf8(encoding[code], table[code]);
    }
    return encoding;
}

void apply_differences(ByteEncoding& encoding, const std::vector<Difference>& differences) {
    for (const auto& difference : differences) {
        // Codes past one byte cannot index the table and are ignored.
        if (difference.code > 255) continue;
        // An unknown name clears the code instead of keeping the base entry; a later entry for the
        // same code overwrites an earlier one.
        encoding[difference.code] = glyph_name_text(difference.glyph_name).value_or(std::string());
    }
}

ToUnicodeMap ToUnicodeMap::parse(std::string_view cmap) {
    ToUnicodeMap map;
    Tokenizer tokens(cmap);
    // One to four bytes, so code_value never overflows.
    auto usable_source = [](const Token& t) { return is_string(t) && !t.text.empty() && t.text.size() <= 4; };
    for (Token t = tokens.next(); t.kind != Token::End; t = tokens.next()) {
        if (t.kind != Token::Word) continue;
        if (t.text == "begincodespacerange") {
            for (;;) {
                Token low = tokens.next();
                // The first token that is not a string, normally the end keyword, ends the section
                // and is consumed.
                if (!is_string(low)) break;
                Token high = tokens.next();
                if (!is_string(high)) break;
                // A pair whose ends differ in length is skipped, but reading continues.
                if (usable_source(low) && low.text.size() == high.text.size()) {
                    map.code_spaces_.push_back({low.text, high.text});
                }
            }
        } else if (t.text == "beginbfchar") {
            for (;;) {
                Token source = tokens.next();
                if (!is_string(source)) break;
                Token target = tokens.next();
                auto text = destination_text(target);
                if (usable_source(source) && text) {
                    auto length = static_cast<std::uint8_t>(source.text.size());
                    map.chars_.emplace_back(key_of(length, code_value(source.text)), std::move(*text));
                }
                // The target is always consumed; a word or the end in its place ends the section,
                // while a bad target of another kind only skips that entry.
                if (target.kind == Token::Word || target.kind == Token::End) break;
            }
        } else if (t.text == "beginbfrange") {
            for (;;) {
                Token low = tokens.next();
                if (!is_string(low)) break;
                Token high = tokens.next();
                if (!is_string(high)) break;
                Token target = tokens.next();
                // The tokens are read even when the range turns out unusable, so the next entry
                // starts at the right place.
                Range range{static_cast<std::uint8_t>(low.text.size()), code_value(low.text), code_value(high.text), {}, {}};
                bool usable = usable_source(low) && low.text.size() == high.text.size() && range.low <= range.high;
                if (target.kind == Token::ArrayOpen) {
                    for (Token element = tokens.next(); element.kind != Token::ArrayClose && element.kind != Token::End;
                         element = tokens.next()) {
                        // A bad element becomes U+FFFD instead of being dropped, so each text
                        // stays at the position of its code.
                        range.per_code.push_back(destination_text(element).value_or(std::string(text::replacement_utf8)));
                    }
                    // An empty array maps no code; kept, it would read as the string form.
                    if (range.per_code.empty()) usable = false;
                } else if (is_string(target)) {
                    range.first = destination_units(target.text);
                    if (range.first.empty()) usable = false;
                } else {
                    // A target that is neither array nor string ends the section.
                    break;
                }
                if (usable) map.ranges_.push_back(std::move(range));
            }
        }
    }
    // Stable, so ranges with the same start keep their reading order for the unique step below.
    std::stable_sort(map.ranges_.begin(), map.ranges_.end(),
                     [](const Range& a, const Range& b) { return key_of(a.length, a.low) < key_of(b.length, b.low); });
    // Of ranges that start at one code, the first one read serves.
    map.ranges_.erase(std::unique(map.ranges_.begin(), map.ranges_.end(),
                                  [](const Range& a, const Range& b) {
                                      return key_of(a.length, a.low) == key_of(b.length, b.low);
                                  }),
                      map.ranges_.end());
    map.index_ranges();
    // Stays 4 when no code space is declared; next_code then uses its default length instead.
    map.shortest_ = 4;
    for (const auto& space : map.code_spaces_) map.shortest_ = std::min(map.shortest_, space.low.size());
    // The first entry for a code wins, as a reader meets it.
    std::stable_sort(map.chars_.begin(), map.chars_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Unique keeps the first of each run, and the stable sort kept reading order within a run.
    map.chars_.erase(std::unique(map.chars_.begin(), map.chars_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     map.chars_.end());
    return map;
}

// Code spaces are tried in declaration order and the first whose bytes all fall within its
// per-byte bounds wins. With <00>-<80> and <8140>-<9FFC>, the bytes 81 40 miss the first (0x81 >
// 0x80) and match the second, giving the two-byte code 0x8140.
ToUnicodeMap::Code ToUnicodeMap::next_code(std::string_view bytes, std::size_t& i, std::uint8_t default_length) const {
    std::size_t length = 0;
    for (const auto& space : code_spaces_) {
        std::size_t n = space.low.size();
        if (i + n > bytes.size()) continue;
        bool inside = true;
        for (std::size_t k = 0; k < n && inside; ++k) {
            auto b = static_cast<unsigned char>(bytes[i + k]);
            inside = b >= static_cast<unsigned char>(space.low[k]) && b <= static_cast<unsigned char>(space.high[k]);
        }
        if (inside) {
            length = n;
            break;
        }
    }
    // Bytes no code space holds take the shortest declared length, so splitting keeps moving
    // through them.
    if (length == 0) length = code_spaces_.empty() ? default_length : shortest_;
    // Near the end a code takes only the bytes left; this needs i before the end, or the length
    // would be zero and i would not move.
    length = std::min(length, bytes.size() - i);
    Code code{code_value(bytes.substr(i, length)), static_cast<std::uint8_t>(length)};
    i += length;
    return code;
}

// Each call advances i by at least one byte, so the loop ends.
std::vector<ToUnicodeMap::Code> ToUnicodeMap::split(std::string_view bytes, std::uint8_t default_length) const {
    std::vector<Code> codes;
    for (std::size_t i = 0; i < bytes.size();) codes.push_back(next_code(bytes, i, default_length));
    return codes;
}

std::optional<std::string> ToUnicodeMap::lookup(Code code) const {
    std::uint64_t key = key_of(code.length, code.value);
    auto found = std::lower_bound(chars_.begin(), chars_.end(), key,
                                  [](const auto& entry, std::uint64_t k) { return entry.first < k; });
    // A bfchar entry takes precedence over any range that also holds the code.
    if (found != chars_.end() && found->first == key) return found->second;
    // Of the ranges that hold the code, the one that starts last serves.
    auto after = std::upper_bound(segments_.begin(), segments_.end(), key,
                                  [](std::uint64_t k, const Segment& segment) { return k < segment.first; });
    // The segment just before the upper bound has the largest start at or below the key; a key
    // past its end lies in a gap.
    if (after == segments_.begin()) return std::nullopt;
    const Segment& segment = *std::prev(after);
    if (key > segment.last) return std::nullopt;
    const Range& range = ranges_[segment.range];
    // The range's span, capped by index_ranges for arrays, keeps offset within per_code.
    const std::uint32_t offset = code.value - range.low;
    if (!range.per_code.empty()) return range.per_code[offset];
    std::u16string units = range.first;
    // Range <0041>-<0043> to <0061>: code 0x0042 has offset 1, so the last unit becomes 0x0062 and
    // the text "b".
    units.back() = static_cast<char16_t>(units.back() + offset);
    return text::utf16_to_utf8(units);
}

void ToUnicodeMap::index_ranges() {
    // The codes a range maps: an array maps no more codes than it has entries.
    auto last_key = [](const Range& range) {
        std::uint32_t high = range.high;
        // Compared in 64 bits so that high - low cannot wrap.
        if (!range.per_code.empty() && range.per_code.size() - 1 < std::uint64_t{high} - range.low) {
            high = range.low + static_cast<std::uint32_t>(range.per_code.size() - 1);
        }
        return key_of(range.length, high);
    };
    // One sweep in order of the first code: the range that started last and still reaches a
    // code serves it, so the ranges that are open nest like a stack.
    segments_.clear();
    std::vector<std::uint32_t> open;
    std::uint64_t next = 0;  // the first code not yet given to a segment
    // Emits segments from next up to end minus one (or to the end of everything), each from the
    // innermost open range; ranges that ended before next are popped unused.
    auto close_up_to = [&](std::optional<std::uint64_t> end) {
        while (!open.empty()) {
            const std::uint64_t last = last_key(ranges_[open.back()]);
            if (last < next) {
                open.pop_back();
                continue;
            }
            // Without this stop a range that reaches past the new start would take codes the new
            // range serves.
            if (end && next >= *end) break;
            const std::uint64_t stop = end ? std::min(last, *end - 1) : last;
            segments_.push_back({next, stop, open.back()});
            next = stop + 1;
            // A range cut short at the new start stays open and takes codes again once the nested
            // one ends.
            if (stop == last) open.pop_back();
        }
    };
    // A = 10..50 then B = 20..30 gives the segments [10,19] for A, [20,30] for B and [31,50] for A
    // again.
    for (std::uint32_t index = 0; index < ranges_.size(); ++index) {
        const std::uint64_t first = key_of(ranges_[index].length, ranges_[index].low);
        close_up_to(first);
        next = first;
        open.push_back(index);
    }
    // Drains every open range to its own end.
    close_up_to(std::nullopt);
}

FontDecoder FontDecoder::simple(ByteEncoding encoding) {
    FontDecoder decoder;
    decoder.encoding_ = std::move(encoding);
    return decoder;
}

FontDecoder FontDecoder::mapped(ToUnicodeMap map, std::uint8_t default_length, std::optional<ByteEncoding> fallback) {
    FontDecoder decoder;
    decoder.map_ = std::move(map);
    decoder.default_length_ = default_length;
    decoder.encoding_ = std::move(fallback);
    return decoder;
}

// Codes are one byte each whatever the map's code spaces say; the map only names the text.
FontDecoder FontDecoder::mapped_simple(ToUnicodeMap map, std::optional<ByteEncoding> fallback) {
    FontDecoder decoder = mapped(std::move(map), 1, std::move(fallback));
    decoder.one_byte_codes_ = true;
    return decoder;
}

ToUnicodeMap::Code FontDecoder::next_code(std::string_view bytes, std::size_t& pos) const {
    if (map_ && !one_byte_codes_) return map_->next_code(bytes, pos, default_length_);
    // Only the unmapped composite form reads two bytes, and only while two remain; an odd last
    // byte becomes a one-byte code.
    if (!map_ && !encoding_ && default_length_ == 2 && pos + 1 < bytes.size()) {
        ToUnicodeMap::Code code{(static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos])) << 8) |
                                    static_cast<unsigned char>(bytes[pos + 1]),
                                2};
        pos += 2;
        return code;
    }
    // Callers must keep pos before the end; simple fonts, utf8() and mapped_simple always take one
    // byte here.
    return {static_cast<unsigned char>(bytes[pos++]), 1};
}

void FontDecoder::append_text(ToUnicodeMap::Code code, std::string& out) const {
    if (map_) {
        auto text = map_->lookup(code);
        // A simple font's map may write its one-byte codes with two bytes.
        if (!text && one_byte_codes_) text = map_->lookup({code.value, 2});
        // For a one-byte code the retry looks up the same value as two bytes, so 0x41 finds an
        // entry written as <0041>.
        if (text) {
            out += *text;
        } else if (encoding_ && code.length == 1 && !(*encoding_)[code.value].empty()) {
            out += (*encoding_)[code.value];
        } else {
            out += text::replacement_utf8;
        }
        return;
    }
    if (encoding_) {
        // Masked to a byte, so a longer code cannot index past the table.
        const std::string& text = (*encoding_)[code.value & 0xFF];
        out += text.empty() ? text::replacement_utf8 : std::string_view(text);
        return;
    }
    // The raw bytes may not be valid UTF-8; decode repairs them, and other callers must too.
    if (code.length == 2) out += static_cast<char>(code.value >> 8);
    out += static_cast<char>(code.value & 0xFF);
}

std::string FontDecoder::decode(std::string_view bytes) const {
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) append_text(next_code(bytes, pos), out);
    // Needed because the raw path copies bytes unchecked.
    return text::lossy_utf8(out);
}

}  // namespace trovik::pdf
