/*
 * Turns the bytes of a page's content into a list of operations, each an operator name with the
 * operands read before it. One Parser walks the bytes with one cursor. run reads tokens, hands
 * each object to parse_object, and on an operator token moves the gathered operands into a new
 * Operation. The readers for strings, names, arrays and dictionaries advance that same cursor, so
 * each leaves it just past what it read, or at the byte where it failed. An inline image after BI
 * is read as a parameter dictionary up to ID, then as raw data up to EI, and comes out as one
 * operation.
 */
#include "pdf/model/content.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "pdf/model/lexer.hpp"
#include "text/text.hpp"

namespace trovik::pdf {
namespace {

const std::string decode_error = "Could not decode content";

// Arrays and dictionaries in content are shallow; a deeper nest is not content.
constexpr std::size_t max_nesting = 256;

using lexer::is_delimiter;
using lexer::is_regular;
using lexer::is_white;

// The number a numeric-looking token stands for. Malformed ones ("1.2.3", "--5") are read
// as far as they make sense rather than failing a real-world page.
Object number_from(std::string_view token) {
    // Every leading sign is consumed and only the last one decides: "--5" reads as -5 and "-+5" as
    // 5.
    std::size_t sign_end = 0;
    bool negative = false;
    while (sign_end < token.size() && (token[sign_end] == '-' || token[sign_end] == '+')) {
        negative = token[sign_end] == '-';
        ++sign_end;
    }
    std::string_view body = token.substr(sign_end);
    std::size_t digits = 0;
    while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
    // Only a body made of nothing but digits takes the integer path. from_chars fails on a value
    // beyond int64, and such a token falls through to be read as a real.
    if (digits == body.size() && digits > 0) {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
        if (error == std::errc() && end == body.data() + body.size()) {
            return Object(negative ? -value : value);
        }
    }
    // The real path copies digits and the first point and stops at anything else: "1.2.3" becomes
    // 1.2, ".5" becomes "0.5" and "-3.5e2" stops at the e to give -3.5.
    std::string text(negative ? "-" : "");
    std::size_t i = 0;
    bool seen_point = false;
    for (; i < body.size(); ++i) {
        char c = body[i];
        if (c >= '0' && c <= '9') {
            text += c;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
            if (i == 0) text += '0';
            text += c;
        } else {
            break;
        }
    }
    double value = 0;
    // With no digit at all, as in "-" or "--", the result stays 0.0. A trailing point, as in "5.",
    // gets a 0 appended, so from_chars sees "5.0".
    if (text.find_first_of("0123456789") != std::string::npos) {
        if (text.back() == '.') text += '0';
        std::from_chars(text.data(), text.data() + text.size(), value);
    }
    return Object(value);
}

// These are the bytes that can begin a number; run hands tokens starting with them to parse_object
// instead of treating them as operators.
bool looks_numeric(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The operators PDF defines for content streams.
bool is_known_operator(std::string_view token) {
    static constexpr std::string_view known[] = {
        "b", "B", "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c", "cm", "CS", "cs", "d", "d0", "d1",
        "Do", "DP", "EI", "EMC", "ET", "EX", "f", "F", "f*", "G", "g", "gs", "h", "i", "ID", "j", "J",
        "K", "k", "l", "m", "M", "MP", "n", "q", "Q", "re", "RG", "rg", "ri", "s", "S", "SC", "sc",
        "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ", "TL", "Tm", "Tr", "Ts", "Tw",
        "Tz", "v", "w", "W", "W*", "y", "'", "\"",
    };
    for (auto op : known) {
        if (op == token) return true;
    }
    return false;
}

// pos_ is never reset, so run reads from wherever earlier reading stopped.
class Parser {
public:
    explicit Parser(std::string_view bytes) : bytes_(bytes) {}

    // As viewers do, a part that does not parse is skipped and reading goes on; only content
    // that holds something yet not one operator that PDF defines is refused.
    std::expected<std::vector<Operation>, std::string> run() {
        // operands collects objects until an operator arrives, compatibility counts open BX
        // sections, and skipped together with any_known decides the single failure case.
        std::vector<Operation> operations;
        std::vector<Object> operands;
        int compatibility = 0;
        bool skipped = false;
        bool any_known = false;
        while (true) {
            skip_white_and_comments();
            if (at_end()) break;
            std::size_t start = pos_;
            char c = bytes_[pos_];
            // A regular byte that cannot start a number begins a keyword or an operator; numbers
            // and delimiters go to parse_object as objects.
            if (is_regular(c) && !looks_numeric(c)) {
                std::string_view token = regular_token();
                if (token == "true" || token == "false" || token == "null") {
                    operands.push_back(keyword_object(token));
                    continue;
                }
                // The inline image reads its own data, and any operands gathered before BI are
                // dropped rather than attached to it.
                if (token == "BI") {
                    auto image = inline_image();
                    operands.clear();
                    if (!image) {
                        // Without its end the rest is image data.
                        skipped = true;
                        break;
                    }
                    any_known = true;
                    operations.push_back(std::move(*image));
                    continue;
                }
                // BX/EX sections nest. Inside at least one open section an unknown operator is
                // kept as an operation; outside, it is dropped with its operands. An EX with no
                // open BX changes nothing.
                if (token == "BX") ++compatibility;
                if (token == "EX" && compatibility > 0) --compatibility;
                bool known = is_known_operator(token);
                if (!known && compatibility == 0) {
                    skipped = true;
                    operands.clear();
                    continue;
                }
                // Only defined operators set any_known, so content whose only operators are
                // unknown ones inside BX still fails if something was skipped.
                any_known = any_known || known;
                operations.push_back(Operation{std::string(token), std::move(operands)});
                operands.clear();
                continue;
            }
            auto object = parse_object(0);
            if (!object) {
                skipped = true;
                operands.clear();
                // A failed object that moved nothing, such as a lone ')' or '}', is stepped over
                // by one byte so the loop always advances. One that did move, like an array cut
                // short by an operator, resumes where it stopped, so that operator is read next.
                if (pos_ == start) ++pos_;
                continue;
            }
            operands.push_back(std::move(*object));
        }
        // Empty or whitespace-only bytes skip nothing and give an empty list, not an error.
        if (skipped && !any_known) return std::unexpected(decode_error);
        // Operands without an operator at the very end are left over, not an error.
        return operations;
    }

private:
    bool at_end() const { return pos_ >= bytes_.size(); }

    // A comment runs to the end of its line; the end-of-line byte itself is then taken by the
    // white-space branch.
    void skip_white_and_comments() {
        while (!at_end()) {
            char c = bytes_[pos_];
            if (is_white(c)) {
                ++pos_;
            } else if (c == '%') {
                while (!at_end() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    // Reads one run of regular bytes; both callers only call it with the cursor on a regular byte,
    // so the token is never empty.
    std::string_view regular_token() {
        std::size_t start = pos_;
        while (!at_end() && is_regular(bytes_[pos_])) ++pos_;
        return bytes_.substr(start, pos_ - start);
    }

    // Callers pass only true, false or null, so anything other than true or false gives the null
    // object.
    static Object keyword_object(std::string_view token) {
        if (token == "true") return Object(true);
        if (token == "false") return Object(false);
        return Object();
    }

    // One object: a number, keyword, name, string, array or dictionary. Fails on an operator
    // inside an array or dictionary, an unmatched closing delimiter and on unterminated input.
    std::optional<Object> parse_object(std::size_t depth) {
        // Depth grows by one for each array element or dictionary value, so nesting deeper than
        // max_nesting fails instead of recursing further.
        if (depth > max_nesting) return std::nullopt;
        skip_white_and_comments();
        if (at_end()) return std::nullopt;
        char c = bytes_[pos_];
        if (c == '/') {
            ++pos_;
            return Object::name(name_bytes());
        }
        if (c == '(') {
            ++pos_;
            auto text = literal_string();
            if (!text) return std::nullopt;
            return Object::string(std::move(*text));
        }
        if (c == '<') {
            // "<<" opens a dictionary and a single "<" a hex string; the second byte is checked
            // before anything is consumed.
            if (pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<') {
                pos_ += 2;
                return dictionary(depth, ">>");
            }
            ++pos_;
            auto text = hex_string();
            if (!text) return std::nullopt;
            return Object::string(std::move(*text));
        }
        if (c == '[') {
            ++pos_;
            Array array;
            while (true) {
                skip_white_and_comments();
                if (at_end()) return std::nullopt;
                if (bytes_[pos_] == ']') {
                    ++pos_;
                    return Object(std::move(array));
                }
                std::size_t before = pos_;
                auto item = parse_object(depth + 1);
                if (!item) {
                    // A stray delimiter inside an array is passed over; anything else ends it.
                    if (pos_ == before && std::string_view(")>{}").find(bytes_[pos_]) != std::string_view::npos) {
                        ++pos_;
                        continue;
                    }
                    return std::nullopt;
                }
                array.push_back(std::move(*item));
            }
        }
        if (is_regular(c)) {
            std::size_t start = pos_;
            std::string_view token = regular_token();
            // A token starting with a digit, sign or point is read as a number, however malformed
            // it is.
            if (looks_numeric(token[0])) return number_from(token);
            if (token == "true" || token == "false" || token == "null") {
                return keyword_object(token);
            }
            // An operator where an object should be: the array or dictionary lacks its end,
            // and the operator is read as one.
            pos_ = start;
            return std::nullopt;
        }
        return std::nullopt;  // ')', '>', ']', '{', '}' out of place
    }

    // After "<<" (or after "BI", ended by the keyword "ID").
    std::optional<Object> dictionary(std::size_t depth, std::string_view end) {
        Dictionary dict;
        while (true) {
            skip_white_and_comments();
            if (at_end()) return std::nullopt;
            if (end == ">>" && bytes_.substr(pos_, 2) == ">>") {
                pos_ += 2;
                return Object(std::move(dict));
            }
            // ID ends the parameters only when followed by a non-regular byte or by the end, so a
            // token like "IDX" is not taken for it and instead fails the dictionary.
            if (end == "ID" && bytes_.substr(pos_, 2) == "ID" &&
                (pos_ + 2 == bytes_.size() || !is_regular(bytes_[pos_ + 2]))) {
                pos_ += 2;
                return Object(std::move(dict));
            }
            // Every key must be a name; anything else, including a lone '>', fails the whole
            // dictionary.
            if (bytes_[pos_] != '/') return std::nullopt;
            ++pos_;
            std::string key = name_bytes();
            auto value = parse_object(depth + 1);
            if (!value) return std::nullopt;
            dict.set(std::move(key), std::move(*value));
        }
    }

    std::string name_bytes() {
        std::string name;
        while (!at_end() && is_regular(bytes_[pos_])) {
            char c = bytes_[pos_];
            // A '#' followed by two hex digits becomes one byte, so "A#20B" reads as "A B". A '#'
            // without them is kept as it is.
            if (c == '#' && pos_ + 2 < bytes_.size() && text::hex_digit_value(bytes_[pos_ + 1]) >= 0 &&
                text::hex_digit_value(bytes_[pos_ + 2]) >= 0) {
                name += static_cast<char>(text::hex_digit_value(bytes_[pos_ + 1]) * 16 +
                                          text::hex_digit_value(bytes_[pos_ + 2]));
                pos_ += 3;
            } else {
                name += c;
                ++pos_;
            }
        }
        return name;
    }

    // After "(": balanced parentheses, backslash escapes.
    std::optional<std::string> literal_string() {
        std::string text;
        // open counts unclosed parentheses, starting at 1 for the one already consumed, so
        // "(a(b)c)" ends at its last ')' with the text "a(b)c".
        int open = 1;
        while (!at_end()) {
            char c = bytes_[pos_++];
            if (c == '(') {
                ++open;
            } else if (c == ')') {
                if (--open == 0) return text;
            } else if (c == '\\') {
                if (at_end()) return std::nullopt;
                char e = bytes_[pos_++];
                switch (e) {
                case 'n': text += '\n'; continue;
                case 'r': text += '\r'; continue;
                case 't': text += '\t'; continue;
                case 'b': text += '\b'; continue;
                case 'f': text += '\f'; continue;
                // A backslash before an end of line (CR, LF or CR LF) joins the two lines and adds
                // nothing.
                case '\r':
                    if (!at_end() && bytes_[pos_] == '\n') ++pos_;
                    continue;
                case '\n': continue;
                default: break;
                }
                // Up to three octal digits form one byte, cut to eight bits: "\101" gives 'A',
                // "\1011" gives 'A' then '1', and "\777" gives 0xFF.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int i = 0;
                         i < 2 && !at_end() && bytes_[pos_] >= '0' && bytes_[pos_] <= '7'; ++i) {
                        value = value * 8 + (bytes_[pos_++] - '0');
                    }
                    text += static_cast<char>(value & 0xFF);
                    continue;
                }
                text += e;  // an unknown escape stands for the character itself
                continue;
            } else if (c == '\r') {
                // An end of line inside a string reads as one line feed.
                if (!at_end() && bytes_[pos_] == '\n') ++pos_;
                text += '\n';
                continue;
            }
            text += c;
        }
        // Input that ends before the closing ')' fails, with the cursor at the end.
        return std::nullopt;
    }

    // After "<": hex digits and white space up to ">"; an odd last digit counts as followed by 0.
    std::optional<std::string> hex_string() {
        std::string text;
        // pending holds the high digit of a byte until its partner arrives, and is -1 otherwise.
        int pending = -1;
        while (!at_end()) {
            char c = bytes_[pos_++];
            if (c == '>') {
                // An odd final digit is completed with 0, so "<901>" gives the bytes 0x90 and
                // 0x10.
                if (pending >= 0) text += static_cast<char>(pending * 16);
                return text;
            }
            if (is_white(c)) continue;
            int value = text::hex_digit_value(c);
            if (value < 0) {
                // Not hex: the whole string up to its ">" is dropped.
                while (!at_end() && bytes_[pos_] != '>') ++pos_;
                // The cursor stops past the '>', so run resumes after the bad string rather than
                // inside it.
                if (!at_end()) ++pos_;
                return std::nullopt;
            }
            if (pending < 0) {
                pending = value;
            } else {
                text += static_cast<char>(pending * 16 + value);
                pending = -1;
            }
        }
        // A string with no closing '>' fails, with the cursor at the end.
        return std::nullopt;
    }

    // Inline image keys come in a short and a full form. The short one is looked up first, and the
    // value found goes through as_integer.
    static std::optional<std::int64_t> integer_entry(const Dictionary& dict, const char* short_key,
                                                     const char* long_key) {
        const Object* value = dict.get(short_key);
        if (value == nullptr) value = dict.get(long_key);
        return value == nullptr ? std::nullopt : value->as_integer();
    }

    // Byte count of unfiltered inline image data, when the dictionary tells it.
    static std::optional<std::size_t> expected_length(const Dictionary& dict) {
        // With a filter, the stored bytes do not match the raw sample size, so no count can be
        // given.
        if (dict.contains("F") || dict.contains("Filter")) return std::nullopt;
        auto width = integer_entry(dict, "W", "Width");
        auto height = integer_entry(dict, "H", "Height");
        // Capping each side at 1 << 20 keeps the final byte count below 2^43, well inside int64.
        if (!width || !height || *width <= 0 || *height <= 0 || *width > 1 << 20 ||
            *height > 1 << 20) {
            return std::nullopt;
        }
        const Object* mask = dict.get("IM");
        if (mask == nullptr) mask = dict.get("ImageMask");
        std::int64_t components = 1;
        std::int64_t bits = 1;
        // An image mask counts as one component of one bit, whatever BitsPerComponent says. Any
        // other image needs a valid depth and a color space among the names listed or an Indexed
        // array; otherwise the length is unknown.
        if (mask == nullptr || !mask->as_bool().value_or(false)) {
            auto bpc = integer_entry(dict, "BPC", "BitsPerComponent");
            if (!bpc || (*bpc != 1 && *bpc != 2 && *bpc != 4 && *bpc != 8 && *bpc != 16)) {
                return std::nullopt;
            }
            bits = *bpc;
            const Object* space = dict.get("CS");
            if (space == nullptr) space = dict.get("ColorSpace");
            if (space == nullptr) return std::nullopt;
            if (space->is_name("G") || space->is_name("DeviceGray") || space->is_name("I") ||
                space->is_name("Indexed")) {
                components = 1;
            } else if (space->is_name("RGB") || space->is_name("DeviceRGB")) {
                components = 3;
            } else if (space->is_name("CMYK") || space->is_name("DeviceCMYK")) {
                components = 4;
            } else if (const Array* array = space->as_array();
                       array != nullptr && !array->empty() &&
                       ((*array)[0].is_name("I") || (*array)[0].is_name("Indexed"))) {
                components = 1;
            } else {
                return std::nullopt;
            }
        }
        // Rows are padded to whole bytes. Width 10, RGB, 8 bits gives 30 bytes a row, so height 2
        // gives 60. Width 5, gray, 1 bit gives (5 + 7) / 8 = 1 byte a row.
        std::int64_t row = (*width * components * bits + 7) / 8;
        return static_cast<std::size_t>(row * *height);
    }

    bool is_ei_at(std::size_t at) const {
        // EI counts only as a whole token: the byte after it must be non-regular, or the data must
        // end there.
        return bytes_.substr(at, 2) == "EI" &&
               (at + 2 == bytes_.size() || !is_regular(bytes_[at + 2]));
    }

    // After "BI": the parameters up to "ID", one white-space byte, the data, then "EI".
    std::optional<Operation> inline_image() {
        auto params = dictionary(0, "ID");
        if (!params) return std::nullopt;
        // One white-space byte after ID separates it from the data and is not part of the data.
        if (!at_end() && is_white(bytes_[pos_])) ++pos_;
        std::size_t start = pos_;

        // With the size known, the data is taken by count, so that bytes in it that look
        // like "EI" do not end it early.
        if (auto length = expected_length(*params->as_dictionary());
            length && start + *length <= bytes_.size()) {
            // White space may come between the counted bytes and EI. If EI is not found there, the
            // count is not trusted and the scan below runs instead.
            std::size_t after = start + *length;
            std::size_t probe = after;
            while (probe < bytes_.size() && is_white(bytes_[probe])) ++probe;
            if (is_ei_at(probe)) {
                pos_ = probe + 2;
                return image_operation(std::move(*params), bytes_.substr(start, *length));
            }
        }
        // The fallback takes the first EI that starts the data or follows a white-space byte. That
        // white byte is cut from the data, so "xyz EI" yields "xyz".
        for (std::size_t at = start; at + 2 <= bytes_.size(); ++at) {
            bool after_white = at == start || is_white(bytes_[at - 1]);
            if (after_white && is_ei_at(at)) {
                std::size_t end = at > start ? at - 1 : at;
                pos_ = at + 2;
                return image_operation(std::move(*params), bytes_.substr(start, end - start));
            }
        }
        return std::nullopt;
    }

    // The data is copied into a String object, so the operation holds no view into the input
    // bytes.
    static Operation image_operation(Object params, std::string_view data) {
        Operation operation{"BI", {}};
        operation.operands.push_back(std::move(params));
        operation.operands.push_back(Object::string(std::string(data)));
        return operation;
    }

    // bytes_ is a view of the caller's input and must outlive the parser; pos_ is the one cursor
    // that every reader shares.
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// Each call builds a fresh parser, so no state carries over from one content stream to the next.
std::expected<std::vector<Operation>, std::string> decode_content(std::string_view bytes) {
    return Parser(bytes).run();
}

}  // namespace trovik::pdf
