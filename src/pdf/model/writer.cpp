// Our own writer: a classic cross-reference table, dictionary entries in their stored order,
// objects under their own numbers when these leave few gaps and otherwise numbered 1..n in the
// order they are reached from the trailer (see Numbering).

#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <vector>
#include <system_error>

#include <fmt/format.h>

#include "pdf/model/document.hpp"
#include "pdf/model/internal.hpp"
#include "pdf/model/lexer.hpp"
#include "pdf/model/limits.hpp"
#include "pdf/model/page_tree.hpp"
#include "pdf/model/references.hpp"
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

// Twice what a loaded object may hold: room for what operations build, and a stack that the
// recursion below cannot exhaust even in a sanitizer build.
constexpr int max_write_depth = 2 * limits::max_object_depth;
constexpr std::size_t xref_entry_size = 20;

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

void write_name(std::string& out, std::string_view bytes) {
    out += '/';
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (lexer::is_plain_name_byte(c)) {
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
    const char* run = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    for (const char* at = run; at != end; ++at) {
        auto byte = static_cast<unsigned char>(*at);
        const bool plain = byte >= 0x20 && byte <= 0x7E && byte != '(' && byte != ')' && byte != '\\';
        if (plain) continue;
        // Plain bytes go out in runs; only what needs an escape is handled one by one.
        out.append(run, at);
        run = at + 1;
        switch (*at) {
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            const char escape[4] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                    static_cast<char>('0' + ((byte >> 3) & 7)),
                                    static_cast<char>('0' + (byte & 7))};
            out.append(escape, 4);
        }
        }
    }
    out.append(run, end);
    out += ')';
}

// The number each written object gets. A document whose objects are all of generation 0 and
// fill their numbers nearly without gaps keeps its numbers. Any other gets 1..n in the order
// its objects are reached from the trailer (breadth first), then what nothing reaches, in id
// order, so that nothing stored is lost. Either way the table is sized by the objects
// written, never by a number a file stated.
class Numbering {
public:
    explicit Numbering(const Document& document) : document_(document) {
        const auto& objects = document.objects();
        order_.reserve(objects.size());
        kept_ = !objects.empty() && objects.begin()->first.number > 0 &&
                objects.rbegin()->first.number <= objects.size() + objects.size() / 8 + 16 &&
                std::all_of(objects.begin(), objects.end(),
                            [](const auto& entry) { return entry.first.generation == 0; });
        if (kept_) {
            for (const auto& [id, object] : objects) order_.emplace_back(id, &object);
            highest_ = objects.rbegin()->first.number;
            return;
        }
        number_.reserve(objects.size());
        for (const auto& entry : document.trailer().entries()) reach(entry.second);
        std::size_t scanned = 0;
        auto drain = [&] {
            for (; scanned < order_.size(); ++scanned) reach(*order_[scanned].second);
        };
        drain();
        for (const auto& [id, object] : objects) {
            if (number_.contains(id)) continue;
            take(id, &object);
            drain();
        }
    }

    // 0 for a reference to nothing stored: it is written as null, which is what a reader
    // makes of it, and so it can never meet an object that is given its number (in a Contents
    // or Kids array it is left out, see write_array).
    std::uint32_t number_of(ObjectId id) const {
        if (kept_) return document_.get(id) != nullptr ? id.number : 0;
        auto found = number_.find(id);
        return found == number_.end() ? 0 : found->second;
    }
    // In the order they are written.
    const std::vector<std::pair<ObjectId, const Object*>>& order() const { return order_; }
    std::uint32_t highest() const { return highest_; }

private:
    void take(ObjectId id, const Object* object) {
        highest_ = static_cast<std::uint32_t>(order_.size() + 1);
        number_.emplace(id, highest_);
        order_.emplace_back(id, object);
    }

    // Numbers the references inside one object, left to right, without recursion.
    void reach(const Object& root) {
        for_each_reference(root, [&](ObjectId id) {
            if (number_.contains(id)) return;
            if (const Object* target = document_.get(id)) take(id, target);
        }, pending_);
    }

    const Document& document_;
    bool kept_ = false;
    std::uint32_t highest_ = 0;
    std::unordered_map<ObjectId, std::uint32_t, ObjectIdHash> number_;
    std::vector<std::pair<ObjectId, const Object*>> order_;
    std::vector<const Object*> pending_;
};

bool write_object(std::string& out, const Object& object, int depth, const Numbering& numbering);

// `leave_out_dangling`: references to nothing stored are left out rather than written as null,
// for the arrays where a null is an error to readers (a page's Contents, a node's Kids).
bool write_array(std::string& out, const Array& array, int depth, const Numbering& numbering,
                 bool leave_out_dangling) {
    if (depth > max_write_depth) return false;
    out += '[';
    bool first = true;
    for (const Object& item : array) {
        if (leave_out_dangling) {
            if (auto id = item.as_reference(); id && numbering.number_of(*id) == 0) continue;
        }
        if (!first) out += ' ';
        first = false;
        if (!write_object(out, item, depth + 1, numbering)) return false;
    }
    out += ']';
    return true;
}

bool write_dictionary(std::string& out, const Dictionary& dict, int depth,
                      const std::string* length, const Numbering& numbering) {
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
        } else if (const Array* array = value.as_array(); array != nullptr && (key == "Contents" || key == "Kids")) {
            if (!write_array(out, *array, depth + 1, numbering, true)) return false;
        } else if (!write_object(out, value, depth + 1, numbering)) {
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

// A stream's dictionary with its Length, up to the line its data start on.
bool write_stream_head(std::string& out, const Stream& stream, int depth, const Numbering& numbering) {
    std::string length;
    append_unsigned(length, stream.data.size());
    if (!write_dictionary(out, stream.dict, depth, &length, numbering)) return false;
    out += "\nstream\n";
    return true;
}

bool write_object(std::string& out, const Object& object, int depth, const Numbering& numbering) {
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
        return write_array(out, *array, depth, numbering, false);
    } else if (const Dictionary* dict = object.as_dictionary()) {
        return write_dictionary(out, *dict, depth, nullptr, numbering);
    } else if (const Stream* stream = object.as_stream()) {
        if (!write_stream_head(out, *stream, depth, numbering)) return false;
        out += stream->data;
        out += "\nendstream";
    } else if (const ObjectId* id = std::get_if<ObjectId>(&value)) {
        if (std::uint32_t number = numbering.number_of(*id); number != 0) {
            append_unsigned(out, number);
            out += " 0 R";
        } else {
            out += "null";
        }
    }
    return true;
}

// Where the bytes go: `text` collects them; `drain`, when set, is offered the collected text
// after each object once it holds `drain_at` bytes or more, and takes it all.
struct Output {
    std::string& text;
    std::function<std::expected<void, std::string>(std::string_view)> drain;
    std::size_t drained = 0;
    static constexpr std::size_t drain_at = std::size_t{1} << 16;

    std::size_t offset() const { return drained + text.size(); }
    std::expected<void, std::string> object_done() {
        if (!drain || text.size() < drain_at) return {};
        return flush();
    }
    // Data of this size or more (a picture, a page of scans) go out as they are held rather
    // than through `text`, which would copy them once more and grow for them.
    bool passes_through(std::size_t size) const { return drain && size >= drain_at; }
    std::expected<void, std::string> pass_through(std::string_view bytes) {
        if (auto done = flush(); !done) return done;
        if (auto done = drain(bytes); !done) return done;
        drained += bytes.size();
        return {};
    }

private:
    std::expected<void, std::string> flush() {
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
    const Numbering numbering(document);
    const auto& order = numbering.order();
    if (order.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(std::string("The document has too many objects to be written"));
    }
    const std::size_t size = std::size_t{numbering.highest()} + 1;
    std::size_t stream_bytes = 0;
    for (const auto& [id, object] : order) {
        if (const Stream* stream = object->as_stream()) stream_bytes += stream->data.size();
    }

    // Stream data dominates; the rest is a guess that spares most regrowth of a large file.
    const std::size_t expected = 64 + stream_bytes + order.size() * 96 + size * xref_entry_size + 256;
    out.reserve(output.drain ? std::min(expected, Output::drain_at + Output::drain_at / 4) : expected);
    out += "%PDF-";
    out += document.version();
    out += "\n%\xE2\xE3\xCF\xD3\n";

    // Offsets by number; 0 marks a free number.
    std::vector<std::size_t> offsets(size, 0);
    for (std::size_t index = 0; index < order.size(); ++index) {
        const std::size_t number = numbering.number_of(order[index].first);
        offsets[number] = output.offset();
        append_unsigned(out, number);
        out += " 0 obj\n";
        const Object& object = *order[index].second;
        const Stream* stream = object.as_stream();
        bool written = false;
        if (stream != nullptr && output.passes_through(stream->data.size())) {
            written = write_stream_head(out, *stream, 0, numbering);
            if (written) {
                if (auto passed = output.pass_through(stream->data); !passed) return passed;
                out += "\nendstream";
            }
        } else {
            written = write_object(out, object, 0, numbering);
        }
        if (!written) {
            return std::unexpected(fmt::format("Object {} is nested too deeply to be written",
                                               order[index].first.number));
        }
        out += "\nendobj\n";
        if (auto drained = output.object_done(); !drained) return drained;
    }

    const std::size_t xref_offset = output.offset();
    out += "xref\n0 ";
    append_unsigned(out, size);
    out += '\n';
    // Each free entry names the next free number above it (the free list runs upwards and
    // ends at 0): found from the end first, so that the fixed-width lines can then go out
    // from the start, in pieces when the output drains.
    std::vector<bool> used(size, false);
    std::size_t following = 0;
    for (std::size_t number = size; number-- > 0;) {
        used[number] = number != 0 && offsets[number] != 0;
        if (!used[number]) {
            offsets[number] = following;
            following = number;
        }
    }
    for (std::size_t number = 0; number < size; ++number) {
        const std::uint64_t first = offsets[number];
        if (first >= 10'000'000'000ULL) {
            // Beyond ten digits a line cannot keep its width.
            return std::unexpected(std::string("The document is too large to be written"));
        }
        char line[xref_entry_size];
        put_ten_digits(line, first);
        std::memcpy(line + 10, used[number] ? " 00000 n\r\n" : " 00000 f\r\n", 10);
        if (number == 0) std::memcpy(line + 11, "65535", 5);
        out.append(line, xref_entry_size);
        if (auto drained = output.object_done(); !drained) return drained;
    }

    out += "trailer\n<< /Size ";
    append_unsigned(out, size);
    for (const auto& [key, value] : document.trailer().entries()) {
        if (key == "Size") continue;
        out += ' ';
        write_name(out, key);
        out += ' ';
        if (!write_object(out, value, 1, numbering)) {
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
    std::optional<platform::OutputFile> file;
    auto write_out = [&](std::string_view bytes) -> std::expected<void, std::string> {
        if (!file) {
            auto created = platform::OutputFile::create(path);
            if (!created) return std::unexpected(created.error());
            file.emplace(std::move(*created));
        }
        return file->write(bytes);
    };
    std::string text;
    Output output{text, write_out};
    auto written = write_document(*this, output);
    if (!written) return written;
    if (!file) return platform::write_file_atomically(path, text);
    if (auto done = write_out(text); !done) return done;
    text = std::string();
    return file->commit();
}

}  // namespace trovik::pdf
