/*
 * Reads Windows-style path text into a prefix kind, a normalised prefix, a root flag and a list of
 * name parts, then compares two such readings for same_path and takes the last part for the
 * file-name helpers. parse tries, in order, the "\\?\" forms (UNC, disk, other), the "\\.\" device
 * form, a "\\server\share" prefix and a drive letter. It then splits the rest at separators,
 * dropping empty parts and every "." except a leading one in a relative path. The parts are views
 * into the parsed text, which must outlive them.
 */
#include "app/same_path.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::app {

namespace {

enum class PrefixKind : std::uint8_t { None, Disk, Unc, Device, Verbatim, VerbatimUnc, VerbatimDisk };

struct Parsed {
    PrefixKind kind = PrefixKind::None;
    std::string prefix;  // drive letters upper-cased; everything else as written
    bool root = false;
    std::vector<std::string_view> parts;
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// Behind an extended "\\?\" prefix the slash is an ordinary character.
bool is_separator(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

// Returns the index of the next separator at or after `from`, or the text's size when none
// follows.
std::size_t end_of_part(std::string_view p, std::size_t from, bool verbatim) {
    while (from < p.size() && !is_separator(p[from], verbatim)) ++from;
    return from;
}

// "server" and "share" from `from` on, separated by one separator.
std::size_t two_parts(std::string_view p, std::size_t from, bool verbatim, std::string& out) {
    const std::size_t server_end = end_of_part(p, from, verbatim);
    out.assign(p.substr(from, server_end - from));
    // A server with no share after it: "\\srv" gives the prefix "srv" and ends at the text's end.
    if (server_end == p.size()) return server_end;
    const std::size_t share_end = end_of_part(p, server_end + 1, verbatim);
    // The prefix always joins server and share with a backslash, so "\\srv/share" and
    // "\\srv\share" give the same prefix.
    out.push_back('\\');
    out.append(p.substr(server_end + 1, share_end - server_end - 1));
    return share_end;
}

Parsed parse(std::string_view p) {
    Parsed out;
    std::size_t i = 0;
    bool verbatim = false;
    if (p.starts_with(R"(\\?\)")) {
        verbatim = true;
        const std::size_t rest = 4;
        if (p.substr(rest).starts_with(R"(UNC\)")) {
            out.kind = PrefixKind::VerbatimUnc;
            i = two_parts(p, rest + 4, true, out.prefix);
        } else if (p.size() >= rest + 2 && text::is_ascii_letter(p[rest]) && p[rest + 1] == ':' &&
                   (p.size() == rest + 2 || p[rest + 2] == '\\')) {
            out.kind = PrefixKind::VerbatimDisk;
            out.prefix.assign(1, text::to_upper_ascii(p[rest]));
            // `i` stops on the backslash after the colon, so the root test below sees it.
            i = rest + 2;
        } else {
            out.kind = PrefixKind::Verbatim;
            i = end_of_part(p, rest, true);
            out.prefix.assign(p.substr(rest, i - rest));
        }
    } else if (p.starts_with(R"(\\.\)")) {
        out.kind = PrefixKind::Device;
        i = end_of_part(p, 4, false);
        out.prefix.assign(p.substr(4, i - 4));
    } else if (p.starts_with(R"(\\)") && p.size() > 2 && !is_separator(p[2], false)) {
        out.kind = PrefixKind::Unc;
        i = two_parts(p, 2, false, out.prefix);
    } else if (p.size() >= 2 && text::is_ascii_letter(p[0]) && p[1] == ':') {
        out.kind = PrefixKind::Disk;
        out.prefix.assign(1, text::to_upper_ascii(p[0]));
        i = 2;
    }
    // A share or device stands for a root of its own, written or not.
    out.root = out.kind == PrefixKind::Unc || out.kind == PrefixKind::Device ||
               (i < p.size() && is_separator(p[i], verbatim));
    bool first = true;
    // Running up to and including the size visits the empty part after a trailing separator, which
    // is then dropped; "a\\b\" gives the parts "a" and "b".
    while (i <= p.size()) {
        const std::size_t end = end_of_part(p, i, verbatim);
        const std::string_view part = p.substr(i, end - i);
        // "." means something only at the very start of a relative path.
        if (!part.empty() && (part != "." || (first && !out.root))) out.parts.push_back(part);
        first = false;
        i = end + 1;
    }
    return out;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string text_a = platform::path_text(a), text_b = platform::path_text(b);
    // Identical text skips both parses.
    if (text_a == text_b) return true;
    return parse(text_a) == parse(text_b);
}

std::optional<std::string_view> last_component(std::string_view path) {
    const Parsed parsed = parse(path);
    // "C:\", "\\?\C:" and an empty path have no parts, so none.
    if (parsed.parts.empty()) return std::nullopt;
    const std::string_view last = parsed.parts.back();
    if (last == "." || last == "..") return std::nullopt;
    // The view points into `path`, not into the parse.
    return last;
}

bool has_pdf_extension(const std::filesystem::path& path) {
    const std::string text = platform::path_text(path);
    const auto name = last_component(text);
    if (!name) return false;
    const std::size_t dot = name->rfind('.');
    // "a.pdf" passes; ".pdf" fails, its only dot standing first; "a.PDF" fails, the comparison
    // being case-sensitive.
    return dot != std::string_view::npos && dot != 0 && name->substr(dot + 1) == "pdf";
}

std::string list_entry_name(const std::filesystem::path& path) {
    const std::string text = platform::path_text(path);
    // Falls back to the whole display path when the last part is ".." or missing.
    if (const auto name = last_component(text)) return text::lossy_utf8(*name);
    return platform::display_path(path);
}

}  // namespace trovik::app
