#pragma once
// The character classes of the PDF syntax, shared by every reader and the writer: white space,
// delimiters, the regular characters between them, and the bytes a name can carry unescaped.

namespace trovik::pdf::lexer {

// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

constexpr bool is_delimiter(char c) {
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/':
    case '%': return true;
    default: return false;
    }
}

constexpr bool is_regular(char c) { return !is_white(c) && !is_delimiter(c); }

// A byte a written name carries as it is: printable ASCII that is neither a delimiter nor the
// '#' that starts an escape. Every other byte goes out as #xx.
constexpr bool is_plain_name_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7E && c != '#' && !is_delimiter(c);
}

}  // namespace trovik::pdf::lexer
