// Our own writer: a classic cross-reference table, objects under their own ids, dictionary
// entries in their stored order.

#include <charconv>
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
            out += fmt::format("#{:02X}", byte);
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
        for (char c : bytes) out += fmt::format("{:02X}", static_cast<unsigned char>(c));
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
                out += fmt::format("\\{:03o}", byte);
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
        out += fmt::format("{}", *i);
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
        std::string length = fmt::format("{}", stream->data.size());
        if (!write_dictionary(out, stream->dict, depth, &length)) return false;
        out += "\nstream\n";
        out += stream->data;
        out += "\nendstream";
    } else if (const ObjectId* id = std::get_if<ObjectId>(&value)) {
        out += fmt::format("{} {} R", id->number, id->generation);
    }
    return true;
}

}  // namespace

std::expected<std::string, std::string> Document::serialize() const {
    std::string out = fmt::format("%PDF-{}\n%\xE2\xE3\xCF\xD3\n", version_);
    std::uint32_t highest = max_object_number_;
    for (const auto& [id, object] : objects_) highest = std::max(highest, id.number);
    if (highest == std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(std::string("The document has too many objects to be written"));
    }

    // Offsets and generations by number; 0 stays free.
    std::vector<std::pair<std::size_t, std::uint16_t>> used(std::size_t{highest} + 1, {0, 0});
    std::vector<bool> in_use(std::size_t{highest} + 1, false);
    for (const auto& [id, object] : objects_) {
        if (id.number == 0) {
            return std::unexpected(std::string("Object number 0 cannot be written"));
        }
        if (in_use[id.number]) {
            return std::unexpected(
                fmt::format("Two objects share the number {}; only one can be written", id.number));
        }
        in_use[id.number] = true;
        used[id.number] = {out.size(), id.generation};
        out += fmt::format("{} {} obj\n", id.number, id.generation);
        if (!write_object(out, object, 0)) {
            return std::unexpected(
                fmt::format("Object {} is nested too deeply to be written", id.number));
        }
        out += "\nendobj\n";
    }

    std::size_t xref_offset = out.size();
    std::size_t size = std::size_t{highest} + 1;
    out += fmt::format("xref\n0 {}\n", size);
    // Free entries form a list through the numbers that are not in use, ending at 0.
    std::vector<std::size_t> next_free(size, 0);
    std::size_t following = 0;
    for (std::size_t number = size; number-- > 0;) {
        if (!in_use[number]) {
            next_free[number] = following;
            following = number;
        }
    }
    for (std::size_t number = 0; number < size; ++number) {
        if (in_use[number]) {
            out += fmt::format("{:010} {:05} n\r\n", used[number].first, used[number].second);
        } else {
            out += fmt::format("{:010} {:05} f\r\n", next_free[number], number == 0 ? 65535 : 0);
        }
    }

    out += fmt::format("trailer\n<< /Size {}", size);
    for (const auto& [key, value] : trailer_.entries()) {
        if (key == "Size") continue;
        out += ' ';
        write_name(out, key);
        out += ' ';
        if (!write_object(out, value, 1)) {
            return std::unexpected(std::string("The trailer is nested too deeply to be written"));
        }
    }
    out += fmt::format(" >>\nstartxref\n{}\n%%EOF\n", xref_offset);
    return out;
}

std::expected<void, std::string> Document::save(const std::filesystem::path& path) const {
    auto bytes = serialize();
    if (!bytes) return std::unexpected(bytes.error());
    return platform::write_file_atomically(path, *bytes);
}

}  // namespace trovik::pdf
