#pragma once
// The PDF object model: values as a document holds them, independent of any parser.

#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/model/compact_vector.hpp"

namespace trovik::pdf {

struct ObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

// The key of a dictionary entry (name bytes without the slash), in eight bytes: a key of up to
// seven bytes is held inline, a longer one of the keys PDF defines points into a fixed table,
// and any other is held on the heap. Dictionaries hold most of a document's values, and most of
// their keys are short or well known, so an entry is its value and a word. Names and strings
// keep their bytes the same way, so that no value is wider than a word.
class Key {
public:
    Key() noexcept : word_(inline_tag) {}
    Key(std::string_view bytes);
    Key(const std::string& bytes) : Key(std::string_view(bytes)) {}
    Key(const char* bytes) : Key(std::string_view(bytes)) {}
    Key(const Key& other);
    Key(Key&& other) noexcept : word_(std::exchange(other.word_, inline_tag)) {}
    Key& operator=(const Key& other);
    Key& operator=(Key&& other) noexcept;
    ~Key();

    std::string_view view() const noexcept;
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }

    friend bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const Key& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    // For any stream that takes a string_view (test output, logs).
    template <typename Out>
        requires requires(Out& out, std::string_view bytes) { out << bytes; }
    friend Out& operator<<(Out& out, const Key& key) {
        out << key.view();
        return out;
    }

private:
    static_assert(sizeof(void*) == 8 && std::endian::native == std::endian::little,
                  "a key keeps its inline bytes after the tag byte of a 64-bit word");
    // Low bit set: inline, the low byte holds the length times two plus one and the bytes
    // follow it. Bit 1 set: a pointer to a string_view of the table. Neither: a heap block.
    static constexpr std::uint64_t inline_tag = 1;
    static constexpr std::uint64_t table_tag = 2;
    static std::uint64_t make(std::string_view bytes);
    bool on_heap() const noexcept { return (word_ & (inline_tag | table_tag)) == 0; }
    void release() noexcept;

    std::uint64_t word_;
};

// Name bytes without the leading slash and with #xx escapes resolved.
struct Name {
    Key bytes;
    friend bool operator==(const Name& a, const Name& b) { return a.bytes.view() == b.bytes.view(); }
};

// String bytes as they are meant (escapes resolved, decrypted).
struct String {
    Key bytes;
    friend bool operator==(const String& a, const String& b) { return a.bytes.view() == b.bytes.view(); }
};

class Object;
using Array = CompactVector<Object>;

// Entries keep the order in which they were set; setting a present key replaces its value and
// moves the entry to the end, which the writer then reproduces.
class Dictionary {
public:
    using Entry = std::pair<Key, Object>;

    Dictionary() = default;
    // Later duplicates of a key win, as with repeated set().
    Dictionary(std::initializer_list<Entry> entries);

    const Object* get(std::string_view key) const;
    Object* get_mut(std::string_view key);
    bool contains(std::string_view key) const { return get(key) != nullptr; }
    void set(std::string_view key, Object value);
    // True when the key was present.
    bool erase(std::string_view key);

    using Entries = CompactVector<Entry>;
    const Entries& entries() const { return entries_; }
    Entries& entries_mut() { return entries_; }  // keys must stay unique
    std::size_t size() const;
    bool empty() const;

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    Entries entries_;
};

// `data` is the stored, still filter-encoded bytes.
struct Stream {
    Dictionary dict;
    std::string data;
    friend bool operator==(const Stream& a, const Stream& b);
};

// A stream held out of line, so that every other object stays small (a Stream beside the
// variant's strings would make each value, array element and dictionary entry larger by half).
// Copies copy the stream; a moved-from box holds none.
class StreamBox {
public:
    // Defined beside Object, since copying or destroying a stream copies or destroys objects.
    explicit StreamBox(Stream stream);
    StreamBox(const StreamBox& other);
    StreamBox(StreamBox&&) noexcept;
    StreamBox& operator=(const StreamBox& other);
    StreamBox& operator=(StreamBox&&) noexcept;
    ~StreamBox();

    Stream* get() const { return stream_.get(); }
    friend bool operator==(const StreamBox& a, const StreamBox& b);

private:
    std::unique_ptr<Stream> stream_;
};

class Object {
public:
    using Value = std::variant<Null, bool, std::int64_t, double, Name, String, Array, Dictionary,
                               StreamBox, ObjectId>;

    Object() = default;
    Object(Null) {}
    Object(bool value) : value_(value) {}
    Object(std::int64_t value) : value_(value) {}
    Object(int value) : value_(std::int64_t{value}) {}
    // Any other integer type (counts, unsigned numbers) as an integer object.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Object(T value) : value_(static_cast<std::int64_t>(value)) {}
    Object(double value) : value_(value) {}
    Object(Name value) : value_(std::move(value)) {}
    Object(String value) : value_(std::move(value)) {}
    Object(Array value) : value_(std::move(value)) {}
    Object(Dictionary value) : value_(std::move(value)) {}
    Object(Stream value) : value_(StreamBox(std::move(value))) {}
    Object(ObjectId value) : value_(value) {}
    // Keep a string literal from turning into a bool.
    Object(const char*) = delete;

    static Object name(std::string_view bytes) { return Object(Name{Key(bytes)}); }
    static Object string(std::string_view bytes) { return Object(String{Key(bytes)}); }
    static Object reference(ObjectId id) { return Object(id); }
    static Object reference(std::uint32_t number, std::uint16_t generation = 0) {
        return Object(ObjectId{number, generation});
    }

    bool is_null() const { return std::holds_alternative<Null>(value_); }
    bool is_bool() const { return std::holds_alternative<bool>(value_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(value_); }
    bool is_real() const { return std::holds_alternative<double>(value_); }
    bool is_number() const { return is_integer() || is_real(); }
    bool is_name() const { return std::holds_alternative<Name>(value_); }
    // True for a name object with exactly these bytes.
    bool is_name(std::string_view bytes) const;
    bool is_string() const { return std::holds_alternative<String>(value_); }
    bool is_array() const { return std::holds_alternative<Array>(value_); }
    bool is_dictionary() const { return std::holds_alternative<Dictionary>(value_); }
    bool is_stream() const { return as_stream() != nullptr; }
    bool is_reference() const { return std::holds_alternative<ObjectId>(value_); }

    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_integer() const;
    std::optional<double> as_real() const;
    // An integer or a real as double.
    std::optional<double> number() const;
    std::optional<ObjectId> as_reference() const;
    const Name* as_name() const { return std::get_if<Name>(&value_); }
    const String* as_string() const { return std::get_if<String>(&value_); }
    const Array* as_array() const { return std::get_if<Array>(&value_); }
    Array* as_array() { return std::get_if<Array>(&value_); }
    const Dictionary* as_dictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* as_dictionary() { return std::get_if<Dictionary>(&value_); }
    const Stream* as_stream() const {
        const StreamBox* box = std::get_if<StreamBox>(&value_);
        return box == nullptr ? nullptr : box->get();
    }
    Stream* as_stream() {
        StreamBox* box = std::get_if<StreamBox>(&value_);
        return box == nullptr ? nullptr : box->get();
    }
    // The dictionary of a dictionary, or of a stream.
    const Dictionary* dictionary_or_stream_dict() const;

    const Value& value() const { return value_; }
    Value& value() { return value_; }

    friend bool operator==(const Object& a, const Object& b) { return a.value_ == b.value_; }

private:
    Value value_;
};
// Every value is a word and its type: arrays, dictionaries and the entries of a dictionary are
// held by the million.
static_assert(sizeof(Object) == 16);

// Defined once Object is complete: clang instantiates the entries' vector members at once.
inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }

}  // namespace trovik::pdf
