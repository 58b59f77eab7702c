// Our own writer: a classic cross-reference table, objects under their own ids, dictionary
// entries in their stored order.

#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <vector>
#include <system_error>

#include <fmt/format.h>

#include "pdf/model/document.hpp"
#include "pdf/model/internal.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

namespace detail {

std::string real_text(double value) {
    // PDF has no NaN or infinity, and a negative zero reads back as zero anyway.
    if (!std::isfinite(value) || value == 0) return "0.0";
    // Fixed notation without precision gives the shortest text that reads back the same.
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace detail

namespace {

constexpr int max_write_depth = 10000;
constexpr std::size_t xref_entry_size = 20;
constexpr std::uint32_t free_generation = 0x10000;

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;  // 24 bytes hold every 64-bit integer
    out.append(buffer, end);
}

void append_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    out.append(buffer, end);
}

constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Right-aligned zero-padded decimal in exactly ten bytes (the value is below 10^10).
void put_ten_digits(char* at, std::uint64_t value) {
    for (int i = 8; i >= 0; i -= 2) {
        std::memcpy(at + i, &digit_pairs[2 * (value % 100)], 2);
        value /= 100;
    }
}

void put_five_digits(char* at, std::uint32_t value) {
    at[0] = static_cast<char>('0' + value / 10000);
    std::memcpy(at + 1, &digit_pairs[2 * (value / 100 % 100)], 2);
    std::memcpy(at + 3, &digit_pairs[2 * (value % 100)], 2);
}

bool is_regular_name_byte(unsigned char byte) {
    if (byte < 0x21 || byte > 0x7E) return false;
    switch (byte) {
    case '#': case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}':
    case '/': case '%': return false;
    default: return true;
    }
}

void write_name(std::string& out, const std::string& bytes) {
    out += '/';
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (is_regular_name_byte(byte)) {
            out += c;
        } else {
            // NUL cannot appear in a name at all; #00 is the nearest a reader can take.
            const char escape[3] = {'#', hex_digits[byte >> 4], hex_digits[byte & 0xF]};
            out.append(escape, 3);
        }
    }
}

void write_string(std::string& out, const std::string& bytes) {
    std::size_t unprintable = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) ++unprintable;
    }
    // Mostly binary data is shorter and safer in hex.
    if (unprintable * 4 > bytes.size()) {
        out += '<';
        std::size_t at = out.size();
        out.resize(at + 2 * bytes.size());
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            out[at++] = hex_digits[byte >> 4];
            out[at++] = hex_digits[byte & 0xF];
        }
        out += '>';
        return;
    }
    out += '(';
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20 || byte > 0x7E) {
                const char escape[4] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                        static_cast<char>('0' + ((byte >> 3) & 7)),
                                        static_cast<char>('0' + (byte & 7))};
                out.append(escape, 4);
            } else {
                out += c;
            }
        }
    }
    out += ')';
}

bool write_object(std::string& out, const Object& object, int depth);

bool write_dictionary(std::string& out, const Dictionary& dict, int depth,
                      const std::string* length) {
    out += "<<";
    bool length_written = false;
    for (const auto& [key, value] : dict.entries()) {
        out += ' ';
        write_name(out, key);
        out += ' ';
        if (length != nullptr && key == "Length") {
            // Whatever the dictionary said, the real byte count.
            out += *length;
            length_written = true;
        } else if (!write_object(out, value, depth + 1)) {
            return false;
        }
    }
    if (length != nullptr && !length_written) {
        out += " /Length ";
        out += *length;
    }
    out += " >>";
    return true;
}

bool write_object(std::string& out, const Object& object, int depth) {
    if (depth > max_write_depth) return false;
    const Object::Value& value = object.value();
    if (std::holds_alternative<Null>(value)) {
        out += "null";
    } else if (const bool* b = std::get_if<bool>(&value)) {
        out += *b ? "true" : "false";
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        append_integer(out, *i);
    } else if (const double* d = std::get_if<double>(&value)) {
        out += detail::real_text(*d);
    } else if (const Name* name = object.as_name()) {
        write_name(out, name->bytes);
    } else if (const String* string = object.as_string()) {
        write_string(out, string->bytes);
    } else if (const Array* array = object.as_array()) {
        out += '[';
        bool first = true;
        for (const Object& item : *array) {
            if (!first) out += ' ';
            first = false;
            if (!write_object(out, item, depth + 1)) return false;
        }
        out += ']';
    } else if (const Dictionary* dict = object.as_dictionary()) {
        return write_dictionary(out, *dict, depth, nullptr);
    } else if (const Stream* stream = object.as_stream()) {
        std::string length;
        append_unsigned(length, stream->data.size());
        if (!write_dictionary(out, stream->dict, depth, &length)) return false;
        out += "\nstream\n";
        out += stream->data;
        out += "\nendstream";
    } else if (const ObjectId* id = std::get_if<ObjectId>(&value)) {
        append_unsigned(out, id->number);
        out += ' ';
        append_unsigned(out, id->generation);
        out += " R";
    }
    return true;
}

// Where the bytes go: `text` collects them; `drain`, when set, is offered the collected text
// after each object once it holds `drain_at` bytes or more, and takes it all.
struct Output {
    std::string& text;
    std::function<std::expected<void, std::string>(std::string&)> drain;
    std::size_t drained = 0;
    static constexpr std::size_t drain_at = std::size_t{1} << 20;

    std::size_t offset() const { return drained + text.size(); }
    std::expected<void, std::string> object_done() {
        if (!drain || text.size() < drain_at) return {};
        std::size_t size = text.size();
        if (auto done = drain(text); !done) return done;
        drained += size;
        text.clear();
        return {};
    }
};

std::expected<void, std::string> write_document(const Document& document, Output& output);

}  // namespace

std::expected<std::string, std::string> Document::serialize() const {
    std::string out;
    if (auto written = serialize_into(out); !written) return std::unexpected(written.error());
    return out;
}

std::expected<void, std::string> Document::serialize_into(std::string& out) const {
    out.clear();
    Output output{out, {}};
    return write_document(*this, output);
}

namespace {

std::expected<void, std::string> write_document(const Document& document, Output& output) {
    std::string& out = output.text;
    const auto& objects_ = document.objects();
    const Dictionary& trailer_ = document.trailer();
    std::uint32_t highest = document.max_object_number();
    std::size_t stream_bytes = 0;
    for (const auto& [id, object] : objects_) {
        highest = std::max(highest, id.number);
        if (const Stream* stream = object.as_stream()) stream_bytes += stream->data.size();
    }
    if (highest == std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(std::string("The document has too many objects to be written"));
    }
    const std::size_t size = std::size_t{highest} + 1;

    // Stream data dominates; the rest is a guess that spares most regrowth of a large file.
    const std::size_t expected = 64 + stream_bytes + objects_.size() * 96 + size * xref_entry_size + 256;
    out.reserve(output.drain ? std::min(expected, Output::drain_at + Output::drain_at / 4) : expected);
    out += "%PDF-";
    out += document.version();
    out += "\n%\xE2\xE3\xCF\xD3\n";

    // Offset and generation by number; 0 stays free. A generation above 65535 marks a free one.
    struct Entry {
        std::size_t offset = 0;
        std::uint32_t generation = free_generation;
    };
    std::vector<Entry> entries(size);
    for (const auto& [id, object] : objects_) {
        if (id.number == 0) {
            return std::unexpected(std::string("Object number 0 cannot be written"));
        }
        Entry& entry = entries[id.number];
        if (entry.generation != free_generation) {
            return std::unexpected(
                fmt::format("Two objects share the number {}; only one can be written", id.number));
        }
        entry = {output.offset(), id.generation};
        append_unsigned(out, id.number);
        out += ' ';
        append_unsigned(out, id.generation);
        out += " obj\n";
        if (!write_object(out, object, 0)) {
            return std::unexpected(
                fmt::format("Object {} is nested too deeply to be written", id.number));
        }
        out += "\nendobj\n";
        if (auto drained = output.object_done(); !drained) return drained;
    }

    const std::size_t xref_offset = output.offset();
    out += "xref\n0 ";
    append_unsigned(out, size);
    out += '\n';
    // Fixed-width lines, filled from the end so that each free entry knows the next free
    // number above it: the free list runs upwards and ends at 0.
    const std::size_t table = out.size();
    out.resize(table + size * xref_entry_size);
    char* const lines = out.data() + table;
    std::size_t following = 0;
    for (std::size_t number = size; number-- > 0;) {
        char* line = lines + number * xref_entry_size;
        const Entry& entry = entries[number];
        const bool used = entry.generation != free_generation;
        const std::uint64_t first = used ? entry.offset : following;
        if (first >= 10'000'000'000ULL) {
            // Beyond ten digits a line cannot keep its width.
            return std::unexpected(std::string("The document is too large to be written"));
        }
        std::memcpy(line + 10, used ? " 00000 n\r\n" : " 00000 f\r\n", 10);
        put_ten_digits(line, first);
        if (used && entry.generation != 0) put_five_digits(line + 11, entry.generation);
        if (number == 0) std::memcpy(line + 11, "65535", 5);
        if (!used) following = number;
    }

    out += "trailer\n<< /Size ";
    append_unsigned(out, size);
    for (const auto& [key, value] : trailer_.entries()) {
        if (key == "Size") continue;
        out += ' ';
        write_name(out, key);
        out += ' ';
        if (!write_object(out, value, 1)) {
            return std::unexpected(std::string("The trailer is nested too deeply to be written"));
        }
    }
    out += " >>\nstartxref\n";
    append_unsigned(out, xref_offset);
    out += "\n%%EOF\n";
    return {};
}

}  // namespace

std::expected<void, std::string> Document::save(const std::filesystem::path& path) const {
    // A large document goes out in pieces rather than as one string the size of the file; the
    // temporary file is made only when the first piece is ready, so that a document too small
    // for that fails as it always did, before anything touches the folder.
    std::optional<platform::AtomicOutput> file;
    int fd = -1;
    auto close_fd = [&] {
        if (fd >= 0) ::close(std::exchange(fd, -1));
    };
    auto write_out = [&](std::string& bytes) -> std::expected<void, std::string> {
        if (!file) {
            auto created = platform::AtomicOutput::create(path);
            if (!created) return std::unexpected(created.error());
            file.emplace(std::move(*created));
            fd = ::open(file->temporary_path().c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return std::unexpected(platform::os_error_text(errno));
        }
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(platform::os_error_text(errno));
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return {};
    };
    std::string text;
    Output output{text, write_out};
    auto written = write_document(*this, output);
    if (!written) {
        close_fd();
        return written;
    }
    if (!file) {
        close_fd();
        return platform::write_file_atomically(path, text);
    }
    if (auto done = write_out(text); !done) {
        close_fd();
        return done;
    }
    text = std::string();
    if (::close(std::exchange(fd, -1)) != 0) return std::unexpected(platform::os_error_text(errno));
    return file->commit();
}

}  // namespace trovik::pdf
