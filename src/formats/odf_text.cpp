/*
 * Turns the content.xml of an OpenDocument file into plain UTF-8 text in one forward scan, with no
 * tree built. OdfReader keeps a cursor into the XML: read() hands each run between tags to text()
 * and each '<' to markup(). markup() passes over comments, processing instructions and
 * declarations, copies CDATA, and otherwise reads a tag's name for element(). element() keeps two
 * counters, one for the depth inside a dropped element and one for open paragraphs and headings.
 * text() keeps characters only when a paragraph is open and nothing is being dropped.
 */
#include "formats/odf_text.hpp"

#include <algorithm>
#include <cstdint>

#include "text/text.hpp"

namespace trovik::formats {

namespace {

// Elements whose whole content is no running text of the document.
bool is_skipped_element(std::string_view name) {
    // Names are matched with their prefix exactly as written.
    return name == "office:annotation" || name == "text:tracked-changes" || name == "office:automatic-styles" ||
           name == "office:font-face-decls" || name == "office:scripts" || name == "office:styles" ||
           name == "text:sequence-decls" || name == "text:variable-decls" || name == "office:forms";
}

bool ends_a_line(std::string_view name) { return name == "text:p" || name == "text:h"; }

// A tag's name ends at whitespace, '/' or '>', so "<text:s/>" gives "text:s".
bool is_name_char(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>'; }

// The character an entity or character reference stands for, or 0.
char32_t reference_value(std::string_view body) {
    if (body == "lt") return U'<';
    if (body == "gt") return U'>';
    if (body == "amp") return U'&';
    if (body == "quot") return U'"';
    if (body == "apos") return U'\'';
    if (body.size() < 2 || body[0] != '#') return 0;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits at most keep the value within 32 bits: 0xFFFFFFFF in hex, 99,999,999 in
    // decimal.
    if (digits.empty() || digits.size() > 8) return 0;
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return 0;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (value == 0 || !text::is_scalar_value(value)) return 0;
    return static_cast<char32_t>(value);
}

class OdfReader {
public:
    explicit OdfReader(std::string_view xml) : xml_(xml) {}

    std::string read() {
        // Each branch moves the cursor forward by at least one byte, so the loop ends.
        while (at_ < xml_.size()) {
            if (xml_[at_] == '<') {
                markup();
            } else {
                text();
            }
        }
        // The output is moved out, so a reader serves a single read().
        return std::move(out_);
    }

private:
    void text() {
        const std::size_t end = std::min(xml_.find('<', at_), xml_.size());
        const std::string_view run = xml_.substr(at_, end - at_);
        at_ = end;
        // Outside paragraphs and headings the schema allows only the file's own indentation.
        if (skip_depth_ > 0 || paragraph_depth_ == 0) return;
        // The document's own line breaks in the XML are layout of the file, not of the text.
        for (std::size_t k = 0; k < run.size();) {
            const char c = run[k];
            if (c == '&') {
                const std::size_t semicolon = run.find(';', k + 1);
                // The ';' must lie within 12 bytes of the '&', so the lookup stays short;
                // "&#x1F600;" fits. An '&' that resolves to nothing is copied as it stands, and
                // the scan goes on at the next byte.
                if (semicolon != std::string_view::npos && semicolon - k <= 12) {
                    if (const char32_t value = reference_value(run.substr(k + 1, semicolon - k - 1)); value != 0) {
                        text::append_utf8(out_, value);
                        k = semicolon + 1;
                        continue;
                    }
                }
            }
            out_ += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
            ++k;
        }
    }

    void markup() {
        const std::string_view rest = xml_.substr(at_);
        if (rest.starts_with("<!--")) return skip_past("-->");
        if (rest.starts_with("<?")) return skip_past("?>");
        if (rest.starts_with("<![CDATA[")) {
            // The 9 skips "<![CDATA["; an unterminated section runs to the end of the input, and
            // its content is copied without decoding references or folding line breaks.
            const std::size_t end = xml_.find("]]>", at_ + 9);
            const std::size_t stop = end == std::string_view::npos ? xml_.size() : end;
            if (skip_depth_ == 0 && paragraph_depth_ > 0) out_.append(xml_.substr(at_ + 9, stop - at_ - 9));
            at_ = end == std::string_view::npos ? xml_.size() : end + 3;
            return;
        }
        if (rest.starts_with("<!")) return skip_past(">");
        // A tag: its name, then attributes, whose quoted values may hold '>'.
        const bool closing = rest.size() > 1 && rest[1] == '/';
        std::size_t k = closing ? 2 : 1;
        const std::size_t name_start = k;
        while (k < rest.size() && is_name_char(rest[k])) ++k;
        // For "<>" or "< p" the name is empty, and element() then leaves the output untouched.
        const std::string_view name = rest.substr(name_start, k - name_start);
        char quote = 0;
        for (; k < rest.size(); ++k) {
            const char c = rest[k];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // Only a '/' just before the closing '>' marks a self-closing tag; k > 0 guards the look
        // back.
        const bool self_closing = !closing && k < rest.size() && k > 0 && rest[k - 1] == '/';
        // A tag with no closing '>' uses up the rest of the input.
        at_ = k < rest.size() ? at_ + k + 1 : xml_.size();
        element(name, closing, self_closing);
    }

    void element(std::string_view name, bool closing, bool self_closing) {
        if (skip_depth_ > 0) {
            // Only the depth is followed inside a skipped element.
            if (closing) --skip_depth_;
            else if (!self_closing) ++skip_depth_;
            return;
        }
        if (!closing && is_skipped_element(name)) {
            // A self-closing skipped element has no content, so nothing is dropped after it.
            if (!self_closing) skip_depth_ = 1;
            return;
        }
        if (ends_a_line(name)) {
            // A paragraph inside another (a note's) starts on a line of its own.
            if (!closing && !out_.empty() && out_.back() != '\n') out_ += '\n';
            // "<text:p>a</text:p><text:p>b</text:p>" gives "a\nb\n"; an empty "<text:p/>" gives a
            // blank line.
            if (closing || self_closing) out_ += '\n';
            // The guard keeps a stray closing tag from wrapping the unsigned counter.
            if (closing && paragraph_depth_ > 0) --paragraph_depth_;
            if (!closing && !self_closing) ++paragraph_depth_;
            return;
        }
        if (closing) return;
        if (name == "text:s") out_ += ' ';
        else if (name == "text:tab") out_ += '\t';
        else if (name == "text:line-break") out_ += '\n';
    }

    void skip_past(std::string_view end) {
        const std::size_t found = xml_.find(end, at_);
        // An unterminated comment or instruction uses up the rest of the input.
        at_ = found == std::string_view::npos ? xml_.size() : found + end.size();
    }

    std::string_view xml_;
    std::size_t at_ = 0;
    std::uint64_t skip_depth_ = 0;
    std::uint64_t paragraph_depth_ = 0;
    std::string out_;
};

}  // namespace

std::string odf_to_text(std::string_view xml) { return OdfReader(xml).read(); }

}  // namespace trovik::formats
