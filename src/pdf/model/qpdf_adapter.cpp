// Loading and stream decoding over qpdf. Nothing qpdf throws leaves this file.

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <zlib.h>

#include <algorithm>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <list>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "pdf/model/document.hpp"
#include "pdf/model/internal.hpp"
#include "pdf/model/lexer.hpp"
#include "pdf/model/limits.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::pdf {
namespace {

// qpdf itself refuses deeper nesting; this only keeps our recursion bounded whatever it does.
constexpr int max_depth = limits::max_object_depth;

// Keys qpdf invents while it repairs a dictionary with a value but no key ("/QPDFFake1", ...):
// they are no part of the file and never reach an output.
bool is_recovery_key(std::string_view key) {
    constexpr std::string_view prefix = "/QPDFFake";
    if (!key.starts_with(prefix)) return false;
    key.remove_prefix(prefix.size());
    return !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
}

Object real_from(QPDFObjectHandle& handle) {
    std::string text = handle.getRealValue();
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) value = handle.getNumericValue();
    return Object(value);
}

Object from_qpdf(QPDFObjectHandle handle, int depth);

// Appends what qpdf pipes to a string.
class StringSink final : public Pipeline {
public:
    explicit StringSink(std::string& out) : Pipeline("stored data", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

private:
    std::string& out_;
};

Dictionary dictionary_from(QPDFObjectHandle& handle, int depth) {
    Dictionary dict;
    // Byte order here (qpdf's maps); the file's order is restored by apply_shape. getDictAsMap
    // keeps null-valued entries, which ditems would drop.
    auto& entries = dict.entries_mut();
    auto map = handle.getDictAsMap();
    entries.reserve(map.size());
    for (auto& [key, value] : map) {
        if (is_recovery_key(key)) continue;
        entries.emplace_back(key.size() > 0 && key[0] == '/' ? key.substr(1) : key,
                             from_qpdf(value, depth + 1));
    }
    return dict;
}

Object from_qpdf(QPDFObjectHandle handle, int depth) {
    if (depth > max_depth) return Object();
    if (depth > 0 && handle.isIndirect()) {
        QPDFObjGen og = handle.getObjGen();
        // An id no object can have reads as null, like a reference to a missing object.
        if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 65535) return Object();
        return Object::reference(static_cast<std::uint32_t>(og.getObj()),
                                 static_cast<std::uint16_t>(og.getGen()));
    }
    switch (handle.getTypeCode()) {
    case ::ot_boolean: return Object(handle.getBoolValue());
    case ::ot_integer: return Object(static_cast<std::int64_t>(handle.getIntValue()));
    case ::ot_real: return real_from(handle);
    case ::ot_string: return Object::string(handle.getStringValue());
    case ::ot_name: {
        std::string name = handle.getName();
        return Object::name(name.size() > 0 && name[0] == '/' ? name.substr(1) : name);
    }
    case ::ot_array: {
        Array array;
        const int count = handle.getArrayNItems();
        array.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) array.push_back(from_qpdf(handle.getArrayItem(i), depth + 1));
        return Object(std::move(array));
    }
    case ::ot_dictionary: return Object(dictionary_from(handle, depth));
    case ::ot_stream: {
        QPDFObjectHandle dict = handle.getDict();
        Stream stream{dictionary_from(dict, depth), {}};
        // Straight into the model's string: qpdf's own raw-data buffer would be grown, copied
        // into a Buffer and copied once more here.
        if (QPDFObjectHandle length = dict.getKey("/Length"); length.isInteger()) {
            long long bytes = length.getIntValue();
            if (bytes > 0 && bytes < (1LL << 30)) stream.data.reserve(static_cast<std::size_t>(bytes));
        }
        StringSink sink(stream.data);
        if (!handle.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, false, false)) {
            throw std::runtime_error("the stored data of a stream cannot be read");
        }
        return Object(std::move(stream));
    }
    default: return Object();
    }
}

// qpdf keeps dictionaries as sorted maps. To keep the file's own key order, the text of each
// object is scanned once more for its shape (the keys of every dictionary, in order, and the
// elements of every array); the converted values are then put in that order. Where the shape
// cannot be had or does not match (damaged files, recovered objects), the byte order stays.
struct Shape {
    enum class Kind { Scalar, Dict, Array } kind = Kind::Scalar;
    std::vector<std::string> keys;  // Dict: one per child
    // Only the children that are dictionaries or arrays, each with its position; scalars
    // have no shape of their own and are only counted.
    std::vector<std::pair<std::size_t, Shape>> nested;
    std::size_t count = 0;
};

using lexer::is_regular;
using lexer::is_white;

class ShapeScanner {
public:
    explicit ShapeScanner(std::string_view text) : text_(text) {}

    // After a failed scan: whether it failed at the end of the text (a value cut short by the
    // end of a window rather than a damaged one). A ">>" cut after its first byte fails there
    // too.
    bool ran_out() const { return pos_ + 1 >= text_.size(); }

    // "N G obj" and the value after it; with an expected id, only when N and G are it.
    std::optional<Shape> indirect(std::optional<std::pair<int, int>> expected = std::nullopt) {
        for (int i = 0; i < 2; ++i) {
            skip_white();
            std::string_view token = regular();
            if (!is_integer(token)) return std::nullopt;
            if (expected) {
                int value = -1;
                std::from_chars(token.data(), token.data() + token.size(), value);
                if (value != (i == 0 ? expected->first : expected->second)) return std::nullopt;
            }
        }
        skip_white();
        if (regular() != "obj") return std::nullopt;
        return value();
    }

    // The first complete value of the text.
    std::optional<Shape> value() {
        // Frames of open dictionaries and arrays; a dictionary frame may hold a pending key.
        struct Frame {
            Shape shape;
            std::optional<std::string> key;
        };
        std::vector<Frame> stack;
        while (true) {
            skip_white();
            if (at_end()) return std::nullopt;
            std::optional<Shape> done;
            char c = text_[pos_];
            if (c == '<' && peek(1) == '<') {
                pos_ += 2;
                if (stack.size() >= max_depth) return std::nullopt;
                stack.push_back({Shape{Shape::Kind::Dict, {}, {}, 0}, std::nullopt});
                continue;
            }
            if (c == '[') {
                ++pos_;
                if (stack.size() >= max_depth) return std::nullopt;
                stack.push_back({Shape{Shape::Kind::Array, {}, {}, 0}, std::nullopt});
                continue;
            }
            if (c == '>' && peek(1) == '>') {
                pos_ += 2;
                if (stack.empty() || stack.back().shape.kind != Shape::Kind::Dict ||
                    stack.back().key) {
                    return std::nullopt;
                }
                done = std::move(stack.back().shape);
                stack.pop_back();
            } else if (c == ']') {
                ++pos_;
                if (stack.empty() || stack.back().shape.kind != Shape::Kind::Array) {
                    return std::nullopt;
                }
                done = std::move(stack.back().shape);
                stack.pop_back();
            } else if (c == '/') {
                ++pos_;
                std::string name = name_bytes();
                if (!stack.empty() && stack.back().shape.kind == Shape::Kind::Dict &&
                    !stack.back().key) {
                    stack.back().key = std::move(name);
                    continue;
                }
                done = Shape{};
            } else if (c == '(') {
                if (!skip_literal()) return std::nullopt;
                done = Shape{};
            } else if (c == '<') {
                while (!at_end() && text_[pos_] != '>') ++pos_;
                if (at_end()) return std::nullopt;
                ++pos_;
                done = Shape{};
            } else if (is_regular(c)) {
                std::string_view token = regular();
                if (is_integer(token)) skip_reference_tail();
                done = Shape{};
            } else {
                return std::nullopt;
            }

            if (stack.empty()) return done;
            Frame& frame = stack.back();
            if (frame.shape.kind == Shape::Kind::Dict) {
                if (!frame.key) return std::nullopt;
                frame.shape.keys.push_back(std::move(*frame.key));
                frame.key.reset();
            }
            if (done->kind != Shape::Kind::Scalar) frame.shape.nested.emplace_back(frame.shape.count, std::move(*done));
            ++frame.shape.count;
        }
    }

private:
    static constexpr std::size_t max_depth = 600;

    static bool is_integer(std::string_view token) {
        if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
        return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    void skip_white() {
        while (!at_end()) {
            if (is_white(text_[pos_])) {
                ++pos_;
            } else if (text_[pos_] == '%') {
                while (!at_end() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    std::string_view regular() {
        std::size_t start = pos_;
        while (!at_end() && is_regular(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // After an integer: "G R" makes it one reference.
    void skip_reference_tail() {
        std::size_t saved = pos_;
        skip_white();
        if (is_integer(regular())) {
            skip_white();
            if (regular() == "R") return;
        }
        pos_ = saved;
    }

    std::string name_bytes() {
        std::string name;
        while (!at_end() && is_regular(text_[pos_])) {
            if (text_[pos_] == '#' && text::hex_digit_value(peek(1)) >= 0 && text::hex_digit_value(peek(2)) >= 0) {
                name += static_cast<char>(text::hex_digit_value(peek(1)) * 16 + text::hex_digit_value(peek(2)));
                pos_ += 3;
            } else {
                name += text_[pos_++];
            }
        }
        return name;
    }

    bool skip_literal() {
        ++pos_;
        int open = 1;
        while (!at_end()) {
            char c = text_[pos_++];
            if (c == '\\') {
                ++pos_;
            } else if (c == '(') {
                ++open;
            } else if (c == ')' && --open == 0) {
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

void apply_shape(Object& object, const Shape& shape, int depth) {
    if (depth > max_depth) return;
    Dictionary* dict = object.as_dictionary();
    if (dict == nullptr) {
        if (Stream* stream = object.as_stream()) dict = &stream->dict;
    }
    if (dict != nullptr && shape.kind == Shape::Kind::Dict) {
        auto& old_entries = dict->entries_mut();
        // The entries come in byte order from qpdf's map, so each key is found by a binary
        // search; any other order is searched through.
        const auto by_key = [](const Dictionary::Entry& entry, std::string_view key) { return entry.first.view() < key; };
        const bool sorted = std::is_sorted(old_entries.begin(), old_entries.end(),
                                           [](const auto& a, const auto& b) { return a.first.view() < b.first.view(); });
        const auto find = [&](std::string_view key) -> std::size_t {
            if (sorted) {
                auto at = std::lower_bound(old_entries.begin(), old_entries.end(), key, by_key);
                return at != old_entries.end() && at->first == key ? static_cast<std::size_t>(at - old_entries.begin())
                                                                    : old_entries.size();
            }
            for (std::size_t j = 0; j < old_entries.size(); ++j) {
                if (old_entries[j].first == key) return j;
            }
            return old_entries.size();
        };
        // The new order is found first and the entries moved after, as a moved key would
        // spoil the search.
        enum class Seen : unsigned char { No, Once, Twice };
        struct Found {
            Seen seen = Seen::No;
            const Shape* child = nullptr;
        };
        std::vector<Found> found(old_entries.size());
        std::vector<std::size_t> order;
        order.reserve(old_entries.size());
        auto next_nested = shape.nested.begin();
        for (std::size_t i = 0; i < shape.keys.size(); ++i) {
            const Shape* child = nullptr;
            if (next_nested != shape.nested.end() && next_nested->first == i) child = &(next_nested++)->second;
            const std::size_t j = find(shape.keys[i]);
            if (j == old_entries.size()) continue;
            if (found[j].seen != Seen::No) {
                found[j].seen = Seen::Twice;
                continue;
            }
            found[j] = {Seen::Once, child};
            order.push_back(j);
        }
        for (std::size_t j = 0; j < old_entries.size(); ++j) {
            if (found[j].seen == Seen::No) order.push_back(j);
        }
        Dictionary::Entries ordered;
        ordered.reserve(old_entries.size());
        for (std::size_t j : order) {
            // A key written twice has one value: which one is qpdf's business.
            if (found[j].seen == Seen::Once && found[j].child != nullptr) {
                apply_shape(old_entries[j].second, *found[j].child, depth + 1);
            }
            ordered.push_back(std::move(old_entries[j]));
        }
        old_entries = std::move(ordered);
        return;
    }
    if (Array* array = object.as_array(); array != nullptr && shape.kind == Shape::Kind::Array &&
                                          array->size() == shape.count) {
        for (const auto& [index, child] : shape.nested) apply_shape((*array)[index], child, depth + 1);
    }
}

// The texts of the members of one object stream, by object number.
std::map<int, std::string_view> object_stream_members(const std::string& data,
                                                      QPDFObjectHandle& container) {
    std::map<int, std::string_view> members;
    QPDFObjectHandle dict = container.getDict();
    QPDFObjectHandle n = dict.getKey("/N");
    QPDFObjectHandle first = dict.getKey("/First");
    if (!n.isInteger() || !first.isInteger()) return members;
    long long count = n.getIntValue();
    long long start = first.getIntValue();
    if (count < 0 || start < 0 || static_cast<unsigned long long>(start) > data.size()) {
        return members;
    }
    std::string_view header(data.data(), static_cast<std::size_t>(start));
    std::string_view body = std::string_view(data).substr(static_cast<std::size_t>(start));
    std::size_t pos = 0;
    auto next_number = [&]() -> std::optional<long long> {
        while (pos < header.size() &&
               std::string_view(" \n\r\t\f").find(header[pos]) != std::string_view::npos) {
            ++pos;
        }
        long long value = 0;
        auto [end, error] =
            std::from_chars(header.data() + pos, header.data() + header.size(), value);
        if (error != std::errc()) return std::nullopt;
        pos = static_cast<std::size_t>(end - header.data());
        return value;
    };
    for (long long i = 0; i < count; ++i) {
        auto number = next_number();
        auto offset = next_number();
        if (!number || !offset || *offset < 0 ||
            static_cast<unsigned long long>(*offset) >= body.size()) {
            break;
        }
        members.emplace(static_cast<int>(*number), body.substr(static_cast<std::size_t>(*offset)));
    }
    return members;
}

// The file as qpdf reads it, through one block of it at a time, so that only the objects made
// from it are held, never a copy of the whole file. Long reads (stream data) go past the block.
class BlockSource final : public InputSource {
public:
    BlockSource(platform::InputFile file, std::string name)
        : file_(std::move(file)), name_(std::move(name)),
          size_(static_cast<qpdf_offset_t>(std::min<std::uint64_t>(
              file_.size(), static_cast<std::uint64_t>(std::numeric_limits<qpdf_offset_t>::max())))) {}

    // Up to `length` bytes from `offset`, fewer at the end of the file; valid until the next
    // read. A failed read gives fewer bytes, which qpdf then takes for a damaged file.
    std::string_view bytes_at(qpdf_offset_t offset, std::size_t length) {
        if (offset < 0 || offset >= size_) return {};
        length = static_cast<std::size_t>(std::min(static_cast<qpdf_offset_t>(length), size_ - offset));
        const auto block_end = block_start_ + static_cast<qpdf_offset_t>(block_.size());
        if (offset < block_start_ || offset + static_cast<qpdf_offset_t>(length) > block_end) {
            // Objects are read mostly forwards, with short steps back (a page's contents are
            // written before it, a stream's length after it): the block starts a little before.
            const qpdf_offset_t start = std::max<qpdf_offset_t>(0, offset - look_behind);
            load(start, std::max(length + static_cast<std::size_t>(offset - start), block_size));
        }
        std::string_view block(block_);
        if (static_cast<std::size_t>(offset - block_start_) > block.size()) return {};
        return block.substr(static_cast<std::size_t>(offset - block_start_), length);
    }
    qpdf_offset_t size() const { return size_; }

    qpdf_offset_t findAndSkipNextEOL() override {
        if (at_ >= size_) {
            last_offset = size_;
            at_ = size_;
            return size_;
        }
        while (at_ < size_) {
            // What the block holds from here, or a new block: asking for a whole block's worth
            // would load one at every line.
            const qpdf_offset_t held = block_start_ + static_cast<qpdf_offset_t>(block_.size()) - at_;
            std::string_view piece =
                bytes_at(at_, at_ >= block_start_ && held > 0 ? static_cast<std::size_t>(held) : block_size);
            if (piece.empty()) break;
            std::size_t found = piece.find_first_of("\r\n");
            if (found == std::string_view::npos) {
                at_ += static_cast<qpdf_offset_t>(piece.size());
                continue;
            }
            const qpdf_offset_t result = at_ + static_cast<qpdf_offset_t>(found);
            at_ = result + 1;
            for (std::string_view next = bytes_at(at_, 1); !next.empty() && (next[0] == '\r' || next[0] == '\n');
                 next = bytes_at(at_, 1)) {
                ++at_;
            }
            return result;
        }
        at_ = size_;
        return size_;
    }
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return at_; }
    void seek(qpdf_offset_t offset, int whence) override {
        const qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_END ? size_ : at_;
        // A length or offset the file states may be any 64-bit number: the sum is checked.
        if (offset > 0 && base > std::numeric_limits<qpdf_offset_t>::max() - offset) {
            throw std::runtime_error(name_ + ": seek past the largest offset");
        }
        const qpdf_offset_t to = base + offset;
        if (to < 0) throw std::runtime_error(name_ + ": seek before beginning of file");
        at_ = to;
    }
    void rewind() override { at_ = 0; }
    size_t read(char* out, size_t length) override {
        if (at_ >= size_) {
            last_offset = size_;
            return 0;
        }
        last_offset = at_;
        length = static_cast<std::size_t>(std::min(static_cast<qpdf_offset_t>(length), size_ - at_));
        if (length >= block_size) {
            length = file_.read_at(static_cast<std::uint64_t>(at_), out, length).value_or(0);
        } else {
            std::string_view piece = bytes_at(at_, length);
            std::memcpy(out, piece.data(), piece.size());
            length = piece.size();
        }
        at_ += static_cast<qpdf_offset_t>(length);
        return length;
    }
    void unreadCh(char) override {
        if (at_ > 0) --at_;
    }

private:
    static constexpr std::size_t block_size = std::size_t{64} << 10;
    static constexpr qpdf_offset_t look_behind = 16 << 10;

    void load(qpdf_offset_t offset, std::size_t length) {
        block_start_ = offset;
        block_.resize(length);
        block_.resize(file_.read_at(static_cast<std::uint64_t>(offset), block_.data(), length).value_or(0));
        // A long window (a large object's text) is not kept past its use.
        if (block_.capacity() > 2 * std::max(length, block_size)) block_.shrink_to_fit();
    }

    platform::InputFile file_;
    std::string name_;
    qpdf_offset_t size_;
    qpdf_offset_t at_ = 0;
    std::string block_;
    qpdf_offset_t block_start_ = 0;
};

// Scans the text from `offset` in a window that doubles for as long as `scan` (given the text,
// setting `ran_out` when the value went on past its end) needs more of the file.
template <typename Scan>
std::optional<Shape> scan_window(BlockSource& source, qpdf_offset_t offset, Scan&& scan) {
    for (std::size_t length = 4096;; length *= 2) {
        std::string_view text = source.bytes_at(offset, length);
        bool ran_out = false;
        std::optional<Shape> shape = scan(text, ran_out);
        if (shape || !ran_out || text.size() < length) return shape;
    }
}

// The shape of the value an indirect object's text at `offset` holds.
std::optional<Shape> object_shape(BlockSource& source, qpdf_offset_t offset, std::pair<int, int> id) {
    return scan_window(source, offset, [&](std::string_view text, bool& ran_out) {
        ShapeScanner scanner(text);
        auto shape = scanner.indirect(id);
        ran_out = !shape && scanner.ran_out();
        return shape;
    });
}

// The shape of the trailer the file's last startxref leads to: the dictionary after "trailer"
// for a classic table, the cross-reference stream's dictionary otherwise.
// Offsets in the file are counted from `header`, as qpdf counts them.
std::optional<Shape> trailer_shape(BlockSource& source, qpdf_offset_t header) {
    std::string_view tail;
    std::size_t at = std::string_view::npos;
    // Looked for in the last MiB at most: further up, only a damaged file has it, and its
    // trailer keeps byte order.
    for (std::size_t length = 4096; at == std::string_view::npos; length *= 2) {
        const qpdf_offset_t from = std::max<qpdf_offset_t>(0, source.size() - static_cast<qpdf_offset_t>(length));
        tail = source.bytes_at(from, static_cast<std::size_t>(source.size() - from));
        at = tail.rfind("startxref");
        if (at == std::string_view::npos && (from == 0 || length >= (std::size_t{1} << 20))) return std::nullopt;
    }
    std::size_t pos = at + 9;
    while (pos < tail.size() && std::string_view(" \n\r\t\f").find(tail[pos]) != std::string_view::npos) {
        ++pos;
    }
    std::size_t offset = 0;
    auto [end, error] = std::from_chars(tail.data() + pos, tail.data() + tail.size(), offset);
    if (error != std::errc() || offset >= static_cast<std::size_t>(source.size() - header)) return std::nullopt;
    const qpdf_offset_t start = header + static_cast<qpdf_offset_t>(offset);
    return scan_window(source, start, [&](std::string_view from, bool& ran_out) -> std::optional<Shape> {
        if (from.starts_with("xref")) {
            std::size_t keyword = from.find("trailer");
            if (keyword == std::string_view::npos) {
                ran_out = true;
                return std::nullopt;
            }
            ShapeScanner scanner(from.substr(keyword + 7));
            auto shape = scanner.value();
            ran_out = !shape && scanner.ran_out();
            return shape;
        }
        ShapeScanner scanner(from);
        auto shape = scanner.indirect();
        ran_out = !shape && scanner.ran_out();
        return shape;
    });
}

// Where "%PDF-" starts: qpdf accepts bytes in front of it (mail headers, download scripts)
// and counts every offset of the file from there.
std::size_t header_offset(std::string_view file) {
    std::size_t at = file.substr(0, 1024).find("%PDF-");
    return at == std::string_view::npos ? 0 : at;
}

// One entry of the cross-reference table: where an object is stored (type 1: at an offset of
// the file; type 2: in an object stream).
struct Listed {
    struct Entry {
        int type = 0;
        qpdf_offset_t offset = -1;
        int stream = 0;
    };
    QPDFObjGen og;
    Entry entry;

    static Listed of(QPDFObjGen og, const QPDFXRefEntry& entry) {
        Listed listed{og, {entry.getType(), -1, 0}};
        if (entry.getType() == 1) listed.entry.offset = entry.getOffset();
        if (entry.getType() == 2) listed.entry.stream = entry.getObjStreamNumber();
        return listed;
    }
};

// The file for qpdf, read through a block; only a regular file is taken.
std::expected<std::shared_ptr<BlockSource>, std::string> open_source(const std::filesystem::path& path,
                                                                     std::string name) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    return std::make_shared<BlockSource>(std::move(*file), std::move(name));
}

bool is_container(QPDFObjectHandle& handle, int number, const std::set<int>& object_streams) {
    if (!handle.isStream()) return false;
    QPDFObjectHandle type = handle.getDict().getKey("/Type");
    if (!type.isName()) return false;
    if (type.getName() == "/XRef") return true;
    return type.getName() == "/ObjStm" && object_streams.contains(number);
}

std::string qpdf_error_text(const QPDFExc& error) {
    if (error.getErrorCode() == qpdf_e_password) {
        return "The file is protected by a password; a password is needed to open it";
    }
    std::string detail = error.getMessageDetail();
    if (detail.empty()) detail = error.what();
    return fmt::format("The file is not a readable PDF ({})", detail);
}

// Collects decoded bytes up to a limit; past it, the decoding stops at once.
class LimitedSink final : public Pipeline {
public:
    LimitedSink(std::string& out, std::size_t limit) : Pipeline("decoded", nullptr), out_(out), limit_(limit) {}
    void write(unsigned char const* data, size_t len) override {
        if (len > limit_ - out_.size()) {
            overflowed_ = true;
            throw std::length_error("decoded stream too large");
        }
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool overflowed() const { return overflowed_; }

private:
    std::string& out_;
    std::size_t limit_;
    bool overflowed_ = false;
};

QPDFObjectHandle to_qpdf(const Document& document, const Object& object, int depth) {
    if (depth > 32) return QPDFObjectHandle::newNull();
    const Object* resolved = document.resolve(object);
    if (resolved == nullptr) return QPDFObjectHandle::newNull();
    const Object::Value& value = resolved->value();
    if (const bool* b = std::get_if<bool>(&value)) return QPDFObjectHandle::newBool(*b);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return QPDFObjectHandle::newInteger(*i);
    if (const double* d = std::get_if<double>(&value)) {
        return QPDFObjectHandle::newReal(detail::real_text(*d));
    }
    if (const Name* name = resolved->as_name()) return QPDFObjectHandle::newName("/" + std::string(name->bytes));
    if (const String* string = resolved->as_string()) {
        return QPDFObjectHandle::newString(string->bytes);
    }
    if (const Array* array = resolved->as_array()) {
        auto result = QPDFObjectHandle::newArray();
        for (const Object& item : *array) result.appendItem(to_qpdf(document, item, depth + 1));
        return result;
    }
    if (const Dictionary* dict = resolved->as_dictionary()) {
        auto result = QPDFObjectHandle::newDictionary();
        for (const auto& [key, item] : dict->entries()) {
            result.replaceKey("/" + std::string(key.view()), to_qpdf(document, item, depth + 1));
        }
        return result;
    }
    return QPDFObjectHandle::newNull();
}

}  // namespace

std::expected<Document, std::string> Document::load(const std::filesystem::path& path) {
    return load(path, LoadOptions{});
}

std::expected<Document, std::string> Document::load(const std::filesystem::path& path,
                                                    const LoadOptions& options) {
    auto opened = open_source(path, platform::display_path(path));
    if (!opened) return std::unexpected(opened.error());
    BlockSource& source = **opened;
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.setAttemptRecovery(true);
        qpdf.processInputSource(*opened);

        Document document;
        document.version_ = qpdf.getPDFVersion();
        document.source_size_ = static_cast<std::size_t>(source.size());
        // qpdf hands out a copy of its table as a map: it is kept as a plain list instead, which
        // is a third of the size while the objects are converted.
        std::vector<Listed> table;
        {
            auto copy = qpdf.getXRefTable();
            table.reserve(copy.size());
            for (const auto& [og, entry] : copy) table.push_back(Listed::of(og, entry));
        }
        const auto header = static_cast<qpdf_offset_t>(header_offset(source.bytes_at(0, 1024)));
        const bool releasable = !qpdf.isEncrypted();
        std::set<int> object_streams;
        // Decoded object streams, kept while their members' texts are scanned.
        std::list<std::string> container_data;
        std::map<int, std::map<int, std::string_view>> member_texts;
        for (const auto& [og, entry] : table) {
            if (entry.type == 2) object_streams.insert(entry.stream);
        }
        for (const auto& [og, entry] : table) {
            // A generation beyond 16 bits names no object the model can hold; references to it read as null.
            if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 65535) continue;
            auto number = static_cast<std::uint32_t>(og.getObj());
            document.max_object_number_ = std::max(document.max_object_number_, number);
            QPDFObjectHandle handle = qpdf.getObjectByObjGen(og);
            if (is_container(handle, og.getObj(), object_streams)) continue;
            Object object = from_qpdf(handle, 0);
            std::optional<Shape> shape;
            if (!options.file_key_order) {
                // Byte order it is.
            } else if (entry.type == 1 && entry.offset >= 0 && entry.offset < source.size() - header) {
                shape = object_shape(source, header + entry.offset, {og.getObj(), og.getGen()});
            } else if (entry.type == 2) {
                int container = entry.stream;
                auto found = member_texts.find(container);
                if (found == member_texts.end()) {
                    QPDFObjectHandle stream = qpdf.getObjectByID(container, 0);
                    std::map<int, std::string_view> members;
                    if (stream.isStream()) {
                        auto data = stream.getStreamData(qpdf_dl_generalized);
                        auto& kept = container_data.emplace_back(
                            reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                        members = object_stream_members(kept, stream);
                    }
                    found = member_texts.emplace(container, std::move(members)).first;
                }
                if (auto text = found->second.find(og.getObj()); text != found->second.end()) {
                    shape = ShapeScanner(text->second).value();
                }
            }
            if (shape) apply_shape(object, *shape, 0);
            document.objects_.emplace_hint(
                document.objects_.end(), ObjectId{number, static_cast<std::uint16_t>(og.getGen())},
                std::move(object));
            // qpdf's parsed copy is of no further use once converted: dropping it keeps its
            // cache from holding a second model of the whole file. Scalars stay (a stream's
            // Length may still be needed to parse a later stream), and so does everything of
            // an encrypted file, whose decryption may look its objects up again.
            if (releasable && (handle.isDictionary() || handle.isArray() || handle.isStream())) {
                qpdf.replaceObject(og, QPDFObjectHandle::newNull());
            }
        }

        QPDFObjectHandle trailer = qpdf.getTrailer();
        if (trailer.isDictionary()) {
            Object converted(dictionary_from(trailer, 0));
            if (auto shape = trailer_shape(source, header)) apply_shape(converted, *shape, 0);
            document.trailer_ = std::move(*converted.as_dictionary());
            // Entries of the old file's structure; the writer makes its own.
            for (const char* key : {"Prev", "XRefStm", "Encrypt", "Size", "Type", "W", "Index",
                                    "Filter", "DecodeParms", "Length", "DL"}) {
                document.trailer_.erase(key);
            }
        }
        return document;
    } catch (const QPDFExc& error) {
        return std::unexpected(qpdf_error_text(error));
    } catch (const std::bad_alloc&) {
        // The file may be sound: it is the machine that has no room for it.
        return std::unexpected(std::string("There is not enough memory to read the file"));
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("The file is not a readable PDF ({})", error.what()));
    }
}

namespace {

enum class Decode { Whole, Broken, Unsupported, OverLimit };

struct Piped {
    Decode outcome = Decode::Whole;
    std::string bytes;  // with Broken: what the filters delivered before they failed
    std::string error;  // the exception's text, when one ended it
};

// The stream's data through its filter chain, up to `limit` bytes.
Piped pipe_filters(const Document& document, const Stream& stream, const Object& filter, std::size_t limit) {
    Piped piped;
    QPDF scratch;
    scratch.setSuppressWarnings(true);
    scratch.emptyPDF();
    QPDFObjectHandle handle = scratch.newStream(stream.data);
    QPDFObjectHandle dict = handle.getDict();
    dict.replaceKey("/Filter", to_qpdf(document, filter, 0));
    if (const Object* parms = stream.dict.get("DecodeParms")) {
        dict.replaceKey("/DecodeParms", to_qpdf(document, *parms, 0));
    }
    LimitedSink sink(piped.bytes, limit);
    bool attempted = false;
    bool ok = false;
    try {
        ok = handle.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
    } catch (const std::exception& error) {
        if (!sink.overflowed()) piped.error = error.what();
    }
    if (sink.overflowed()) {
        piped.outcome = Decode::OverLimit;
    } else if (!attempted) {
        piped.outcome = Decode::Unsupported;
    } else if (!ok || !piped.error.empty()) {
        piped.outcome = Decode::Broken;
    }
    return piped;
}

// A lone FlateDecode without a predictor, whose data zlib can take over when qpdf's reading
// breaks: qpdf drops the piece it was inflating when the error came.
bool plain_flate(const Document& document, const Stream& stream, const Object& filter) {
    const Object* only = &filter;
    if (const Array* filters = filter.as_array()) {
        if (filters->size() != 1) return false;
        only = document.resolve(filters->front());
        if (only == nullptr) return false;
    }
    if (!only->is_name("FlateDecode") && !only->is_name("Fl")) return false;
    const Object* parms = stream.dict.get("DecodeParms");
    const Object* resolved = parms == nullptr ? nullptr : document.resolve(*parms);
    if (resolved != nullptr && resolved->as_array() != nullptr && resolved->as_array()->size() == 1) {
        resolved = document.resolve(resolved->as_array()->front());
    }
    const Dictionary* dict = resolved == nullptr ? nullptr : resolved->as_dictionary();
    const Object* predictor = dict == nullptr ? nullptr : dict->get("Predictor");
    const Object* value = predictor == nullptr ? nullptr : document.resolve(*predictor);
    return value == nullptr || value->as_integer().value_or(1) <= 1;
}

// Everything zlib's streaming inflate delivers before the data breaks (or ends); false when
// more than `limit` bytes come.
bool inflate_before_break(std::string_view data, std::size_t limit, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return true;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max()));
    std::size_t fed = z.avail_in;
    unsigned char chunk[1 << 16];
    bool within = true;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int result = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = sizeof chunk - z.avail_out;
        if (made > limit - out.size()) {
            within = false;
            break;
        }
        out.append(reinterpret_cast<const char*>(chunk), made);
        if (z.avail_in == 0 && fed < data.size()) {
            const std::size_t more = std::min<std::size_t>(data.size() - fed, std::numeric_limits<uInt>::max());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
            z.avail_in = static_cast<uInt>(more);
            fed += more;
            continue;
        }
        if (result != Z_OK || made == 0) break;
    }
    inflateEnd(&z);
    return within;
}

bool no_filter(const Document& document, const Object* filter) {
    if (filter == nullptr || document.resolve(*filter) == nullptr || document.resolve(*filter)->is_null()) return true;
    const Array* filters = document.resolve(*filter)->as_array();
    return filters != nullptr && filters->empty();
}

}  // namespace

std::expected<std::string, std::string> Document::decode_stream(const Stream& stream) const {
    const Object* filter = stream.dict.get("Filter");
    if (no_filter(*this, filter)) return stream.data;
    try {
        const std::size_t limit = limits::decoded_stream_limit(stream.data.size());
        Piped piped = pipe_filters(*this, stream, *filter, limit);
        switch (piped.outcome) {
            case Decode::Whole: return std::move(piped.bytes);
            case Decode::OverLimit:
                return std::unexpected(fmt::format(
                    "The stream decodes to more than {} MB from {} bytes; it is not decoded",
                    limit >> 20, stream.data.size()));
            case Decode::Unsupported: return std::unexpected(std::string("The stream's filter cannot be decoded"));
            case Decode::Broken: break;
        }
        if (!piped.error.empty()) return std::unexpected(fmt::format("The stream cannot be decoded ({})", piped.error));
        return std::unexpected(std::string("The stream's data is damaged"));
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("The stream cannot be decoded ({})", error.what()));
    }
}

Document::StreamData Document::content_stream_data(const Stream& stream, std::size_t budget) const {
    StreamData result;
    auto stored = [&]() -> StreamData& {
        result.decoded = false;
        if (stream.data.size() > budget) {
            result.over_budget = true;
        } else {
            result.bytes = stream.data;
        }
        return result;
    };
    const Object* filter = stream.dict.get("Filter");
    if (no_filter(*this, filter)) {
        if (stream.data.size() > budget) {
            result.over_budget = true;
        } else {
            result.bytes = stream.data;
        }
        return result;
    }
    const std::size_t own_limit = limits::decoded_stream_limit(stream.data.size());
    const bool budget_binds = budget < own_limit;
    const std::size_t limit = budget_binds ? budget : own_limit;
    try {
        Piped piped = pipe_filters(*this, stream, *filter, limit);
        switch (piped.outcome) {
            case Decode::Whole: result.bytes = std::move(piped.bytes); return result;
            case Decode::Unsupported: return stored();
            case Decode::OverLimit:
                if (budget_binds) {
                    result.over_budget = true;
                    return result;
                }
                return stored();
            case Decode::Broken: break;
        }
        if (plain_flate(*this, stream, *filter)) {
            std::string inflated;
            if (!inflate_before_break(stream.data, limit, inflated)) {
                if (budget_binds) {
                    result.over_budget = true;
                    return result;
                }
                return stored();
            }
            if (inflated.size() > piped.bytes.size()) piped.bytes = std::move(inflated);
        }
        if (piped.bytes.empty()) return stored();
        result.bytes = std::move(piped.bytes);
        return result;
    } catch (const std::exception&) {
        return stored();
    }
}

}  // namespace trovik::pdf
