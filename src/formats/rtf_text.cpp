#include "formats/rtf_text.hpp"

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

#include "text/text.hpp"

namespace trovik::formats {

namespace {

// Windows-1252 from 0x80 to 0x9F; the other bytes are Latin-1.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

using CodePage = std::array<char32_t, 256>;

CodePage cp1252() {
    CodePage page{};
    // Bytes 0x80 to 0x9F come from cp1252_high (0x85 gives cp1252_high[5]), and every other byte
    // maps to its own value.
    for (unsigned b = 0; b < 256; ++b) page[b] = (b >= 0x80 && b < 0xA0) ? cp1252_high[b - 0x80] : b;
    return page;
}

// A single-byte Windows code page through iconv; none when the system does not know it.
std::optional<CodePage> windows_code_page(long number) {
    // 1252 comes from the built-in table on every platform; on Windows any other number gives
    // none, and the reader keeps its current page.
    if (number == 1252) return cp1252();
#ifdef _WIN32
    return std::nullopt;
#else
    // Only numbers in this range reach iconv, as "CP" and the number (1251 gives "CP1251").
    if (number < 874 || number > 1258) return std::nullopt;
    const std::string name = "CP" + std::to_string(number);
    // UTF-32LE makes one decoded byte exactly four output bytes.
    iconv_t converter = iconv_open("UTF-32LE", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    CodePage page{};
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* in_at = &in;
        std::size_t in_left = 1;
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        // Resets the converter's state before each byte, so a byte that failed cannot affect the
        // next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // A byte that iconv rejects, or that yields anything other than one four-byte unit
        // (out_left starts at 8), maps to U+FFFD.
        if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || out_left != 4) {
            page[b] = 0xFFFD;
        } else {
            // Little-endian assembly: output bytes 1A 04 00 00 give 0x041A.
            page[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned>(out[3]) << 24));
        }
    }
    iconv_close(converter);
    return page;
#endif
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Groups whose content is no text of the document.
bool is_skipped_destination(std::string_view word) {
    // Words must match exactly; a match sets skip only for the current group and the groups inside
    // it.
    static constexpr std::string_view skipped[] = {
        "fonttbl",   "colortbl",  "stylesheet", "info",       "pict",        "fldinst",  "listtable",
        "listoverridetable",      "revtbl",     "filetbl",    "rsidtbl",     "objdata",  "themedata",
        "colorschememapping",     "datastore",  "latentstyles", "xmlnstbl",  "generator", "header",
        "headerl",   "headerr",   "headerf",    "footer",     "footerl",     "footerr",  "footerf",
        "footnote",  "annotation", "atnid",     "atnauthor",  "bkmkstart",   "bkmkend",  "nonshppict",
        "shpinst",   "pgdsctbl",  "mmathPr",    "userprops",  "template",    "docvar",   "private"};
    for (std::string_view name : skipped) {
        if (word == name) return true;
    }
    return false;
}

struct GroupState {
    bool skip = false;
    std::uint16_t fallback = 1;  // \uc: characters that stand for one \u character
};

class RtfReader {
public:
    // Windows-1252 is used until \ansicpg names a page that can be loaded.
    explicit RtfReader(std::string_view rtf) : rtf_(rtf), code_page_(cp1252()) {}

    std::string read() {
        while (at_ < rtf_.size()) {
            const char c = rtf_[at_];
            if (c == '{') {
                ++at_;
                stack_.push_back(state_);
                // This flag is true only for the first token after '{'; it lets \* mark the group
                // it opens.
                group_start_ = true;
                continue;
            }
            if (c == '}') {
                ++at_;
                // An unmatched '}' is ignored and leaves the state unchanged.
                if (!stack_.empty()) {
                    state_ = stack_.back();
                    stack_.pop_back();
                }
                group_start_ = false;
                pending_fallback_ = 0;
                continue;
            }
            const bool at_group_start = group_start_;
            group_start_ = false;
            if (c == '\\') {
                control(at_group_start);
                continue;
            }
            ++at_;
            // Line breaks in the source only lay it out.
            if (c == '\r' || c == '\n') continue;
            // Plain bytes count as fallback characters, but source line breaks (handled above) do
            // not.
            if (skip_fallback()) continue;
            if (c == '\t') {
                emit(U'\t');
            } else {
                emit(code_page_[static_cast<unsigned char>(c)]);
            }
        }
        // A high surrogate still waiting at the end becomes U+FFFD.
        flush_surrogate();
        return std::move(out_);
    }

private:
    void control(bool at_group_start) {
        ++at_;  // the backslash
        // A backslash at the very end of the input is dropped.
        if (at_ >= rtf_.size()) return;
        const char symbol = rtf_[at_];
        // A non-letter is a control symbol, consumed together with the backslash.
        if (!text::is_ascii_letter(symbol)) {
            ++at_;
            control_symbol(symbol, at_group_start);
            return;
        }
        const std::size_t word_start = at_;
        while (at_ < rtf_.size() && text::is_ascii_letter(rtf_[at_]) && at_ - word_start < 32) ++at_;
        // A word is cut at 32 letters; any letters after that are then read as plain text.
        const std::string_view word = rtf_.substr(word_start, at_ - word_start);
        bool negative = false;
        bool has_number = false;
        long number = 0;
        if (at_ < rtf_.size() && rtf_[at_] == '-') {
            negative = true;
            ++at_;
        }
        while (at_ < rtf_.size() && is_digit(rtf_[at_])) {
            // Digits past what a parameter may hold are read but do not grow the value.
            if (number < 100000000) number = number * 10 + (rtf_[at_] - '0');
            has_number = true;
            ++at_;
        }
        if (negative) number = -number;
        // One space after a control word is its delimiter and is consumed.
        if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;
        control_word(word, has_number, number);
    }

    void control_symbol(char symbol, bool at_group_start) {
        switch (symbol) {
            case '*':
                // {\* ...}: an optional destination that readers may skip.
                if (at_group_start) state_.skip = true;
                return;
            case '\'': {
                // \'hh needs two hex digits; if either is missing, only the \' is consumed, and
                // what follows is read as text.
                const int high = at_ < rtf_.size() ? text::hex_digit_value(rtf_[at_]) : -1;
                const int low = at_ + 1 < rtf_.size() ? text::hex_digit_value(rtf_[at_ + 1]) : -1;
                if (high < 0 || low < 0) return;
                at_ += 2;
                // A hex escape counts as one fallback character.
                if (skip_fallback()) return;
                // \'e9 gives 14 * 16 + 9 = 233, which is looked up in the code page.
                emit(code_page_[static_cast<unsigned>(high * 16 + low)]);
                return;
            }
            case '\\': case '{': case '}':
                if (!skip_fallback()) emit(static_cast<char32_t>(symbol));
                return;
            case '~': if (!skip_fallback()) emit(0xA0); return;
            case '_': if (!skip_fallback()) emit(0x2011); return;
            case '-': return;  // an optional hyphen
            case '\r': case '\n': if (!skip_fallback()) emit(U'\n'); return;  // \<newline> is \par
            case '\t': if (!skip_fallback()) emit(U'\t'); return;
            default: return;
        }
    }

    void control_word(std::string_view word, bool has_number, long number) {
        // Destination words are checked before anything else, so a number after them does not
        // matter.
        if (is_skipped_destination(word)) {
            state_.skip = true;
            return;
        }
        if (word == "bin") {
            // Binary data of the given length; never past the end.
            const auto length = static_cast<std::size_t>(has_number && number > 0 ? number : 0);
            at_ = length < rtf_.size() - at_ ? at_ + length : rtf_.size();
            return;
        }
        if (word == "ansicpg" && has_number) {
            // A page that cannot be loaded keeps the current one.
            if (auto page = windows_code_page(number)) code_page_ = *page;
            return;
        }
        if (word == "uc" && has_number) {
            // Counts outside 0 to 16 are treated as 1.
            state_.fallback = static_cast<std::uint16_t>(number >= 0 && number <= 16 ? number : 1);
            return;
        }
        if (word == "u" && has_number) {
            if (skip_fallback()) return;
            long value = number;
            if (value < 0) value += 65536;
            if (value < 0 || value > 0xFFFF) value = 0xFFFD;
            emit(static_cast<char32_t>(value));
            pending_fallback_ = state_.fallback;
            return;
        }
        struct Mapping {
            std::string_view word;
            char32_t character;
        };
        static constexpr Mapping mappings[] = {
            {"par", U'\n'},       {"line", U'\n'},     {"sect", U'\n'},     {"page", U'\n'},
            {"row", U'\n'},       {"tab", U'\t'},      {"cell", U'\t'},     {"emdash", 0x2014},
            {"endash", 0x2013},   {"bullet", 0x2022},  {"lquote", 0x2018},  {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
            {"qmspace", 0x2005},
        };
        // Words that are not listed, such as formatting words, have no effect.
        for (const Mapping& mapping : mappings) {
            if (word == mapping.word) {
                if (!skip_fallback()) emit(mapping.character);
                return;
            }
        }
    }

    // True when this character is one of the fallback characters after \u, which are dropped.
    bool skip_fallback() {
        // Each call consumes one of the characters still owed.
        if (pending_fallback_ == 0) return false;
        --pending_fallback_;
        return true;
    }

    void emit(char32_t c) {
        // Dropped characters have already used up their fallback slot in the caller.
        if (state_.skip) return;
        // \u gives UTF-16 units: a high surrogate waits for its low one.
        if (text::is_high_surrogate(c)) {
            // A second high surrogate in a row flushes the first one as U+FFFD.
            flush_surrogate();
            high_surrogate_ = c;
            return;
        }
        if (text::is_low_surrogate(c)) {
            if (high_surrogate_ != 0) {
                c = text::join_surrogates(high_surrogate_, c);
                high_surrogate_ = 0;
            } else {
                c = text::replacement_character;
            }
        }
        // Any character that is not a surrogate turns a waiting high surrogate into U+FFFD first.
        flush_surrogate();
        if (c < 0x20 && c != U'\t' && c != U'\n') return;
        text::append_utf8(out_, c);
    }

    void flush_surrogate() {
        if (high_surrogate_ == 0) return;
        high_surrogate_ = 0;
        text::append_utf8(out_, text::replacement_character);
    }

    // A view only, so the bytes must outlive the reader; rtf_to_text keeps them for the length of
    // the call.
    std::string_view rtf_;
    std::size_t at_ = 0;
    CodePage code_page_;
    GroupState state_;
    std::vector<GroupState> stack_;
    bool group_start_ = false;
    std::uint16_t pending_fallback_ = 0;
    // Zero means that no high surrogate is waiting.
    char32_t high_surrogate_ = 0;
    std::string out_;
};

}  // namespace

// A fresh reader for each call, since read moves its output out.
std::string rtf_to_text(std::string_view rtf) { return RtfReader(rtf).read(); }

}  // namespace trovik::formats
