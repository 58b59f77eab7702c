/*
 * Implements the out-of-line parts of the object model. Key packs a dictionary key, name or string
 * into one 64-bit word: up to seven bytes inline, a tagged pointer into a sorted table of long
 * PDF-defined keys, or a pointer to a heap block holding a length and then the bytes. Its copy,
 * move and destruction follow whichever form the word holds. StreamBox copies its stream deeply
 * and compares by content. Dictionary scans its entries in insertion order, and set moves a
 * replaced key to the end. The Object accessors give an empty optional or nullptr for any other
 * type.
 */
#include "pdf/model/object.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace trovik::pdf {

namespace {

// Keys of eight bytes or more that PDF defines, in byte order.
constexpr std::string_view well_known_keys[] = {
    "AcroForm", "Alternate", "Annotation", "Ascender", "Attached", "AvgWidth", "Background",
    "BaseEncoding", "BaseFont", "BitsPerComponent", "BitsPerCoordinate", "BitsPerFlag",
    "BitsPerSample", "BlackIs1", "BlackPoint", "BleedBox", "CIDFontType0C", "CIDSystemInfo",
    "CIDToGIDMap", "CMapName", "CMapType", "CapHeight", "CharProcs", "ColorSpace",
    "ColorTransform", "Colorants", "Contents", "CreationDate", "DamagedRowsBeforeError",
    "DecodeParms", "DescendantFonts", "Descender", "DestOutputProfile", "Differences",
    "DocChecksum", "EarlyChange", "EmbeddedFile", "EmbeddedFiles", "EncodedByteAlign", "Encoding",
    "EndOfBlock", "EndOfLine", "ExtGState", "Extensions", "FirstChar", "FontBBox",
    "FontDescriptor", "FontFamily", "FontFile", "FontFile2", "FontFile3", "FontMatrix",
    "FontName", "FontStretch", "FontWeight", "Function", "Functions", "HalfLeading", "Identity",
    "ImageMask", "Interpolate", "ItalicAngle", "JavaScript", "Keywords", "LastChar",
    "LastModified", "Linearized", "MarkInfo", "MaxWidth", "MediaBox", "Metadata", "MissingWidth",
    "NeedAppearances", "NumCopies", "OCProperties", "OpenAction", "Ordering", "Outlines",
    "OutputCondition", "OutputConditionIdentifier", "OutputIntents", "PageLabels", "PageLayout",
    "PageMode", "ParentTree", "ParentTreeNextKey", "PatternType", "PieceInfo", "Predictor",
    "Producer", "Properties", "Registry", "RegistryName", "Resources", "SMaskInFeature",
    "Separation", "ShadingType", "SigFlags", "StructParent", "StructParents", "StructTreeRoot",
    "Supplement", "TilingType", "ToUnicode", "ViewerPreferences", "WhitePoint",
};
// Key::make finds long keys with lower_bound, which needs byte order. A key placed out of order
// would be missed and go to the heap, so this check runs at compile time.
static_assert(std::ranges::is_sorted(well_known_keys));

// A key neither inline nor well known: its length, then its bytes.
struct HeapKey {
    // The bytes follow this header in the same allocation, with no terminator; bytes() points just
    // past the struct.
    std::size_t size;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

}  // namespace

std::uint64_t Key::make(std::string_view bytes) {
    // The low byte is size*2+1; for example "Type" gives 9. The bytes go into bytes 1..size, and
    // the zeroed upper bytes make equal short keys equal words.
    if (bytes.size() <= 7) {
        std::uint64_t word = inline_tag | (bytes.size() << 1);
        std::memcpy(reinterpret_cast<char*>(&word) + 1, bytes.data(), bytes.size());
        return word;
    }
    // Keys of eight bytes or more are looked up here. A table entry lives as long as the program,
    // so a copy of the word needs no new allocation.
    const auto* known = std::ranges::lower_bound(well_known_keys, bytes);
    if (known != std::ranges::end(well_known_keys) && *known == bytes) {
        return reinterpret_cast<std::uintptr_t>(known) | table_tag;
    }
    // The heap block's alignment leaves both tag bits clear, which is how on_heap() tells it from
    // the other two forms.
    void* block = ::operator new(sizeof(HeapKey) + bytes.size());
    auto* heap = new (block) HeapKey{bytes.size()};
    std::memcpy(heap->bytes(), bytes.data(), bytes.size());
    return reinterpret_cast<std::uintptr_t>(heap);
}

Key::Key(std::string_view bytes) : word_(make(bytes)) {}

// Only a heap key gets a new block; inline and table words are plain values and are copied as they
// are.
Key::Key(const Key& other)
    : word_(other.on_heap() ? make(other.view()) : other.word_) {}

Key& Key::operator=(const Key& other) {
    // The copy is built before anything is released, so a failed allocation leaves this key as it
    // was.
    if (this != &other) *this = Key(other);
    return *this;
}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        release();
        // The source becomes the empty inline key, so its destructor frees nothing.
        word_ = std::exchange(other.word_, inline_tag);
    }
    return *this;
}

Key::~Key() { release(); }

void Key::release() noexcept {
    if (on_heap()) ::operator delete(reinterpret_cast<void*>(word_));
    word_ = inline_tag;
}

std::string_view Key::view() const noexcept {
    if ((word_ & inline_tag) != 0) {
        // The length is the low byte shifted right once, at most 7; the bytes start one byte into
        // the word.
        return {reinterpret_cast<const char*>(&word_) + 1, static_cast<std::size_t>((word_ & 0xff) >> 1)};
    }
    // Clearing the tag bit gives the address of the table entry.
    if ((word_ & table_tag) != 0) return *reinterpret_cast<const std::string_view*>(word_ & ~table_tag);
    auto* heap = reinterpret_cast<HeapKey*>(word_);
    return {heap->bytes(), heap->size};
}

StreamBox::StreamBox(Stream stream) : stream_(std::make_unique<Stream>(std::move(stream))) {}
StreamBox::StreamBox(const StreamBox& other)
    : stream_(other.stream_ ? std::make_unique<Stream>(*other.stream_) : nullptr) {}
StreamBox::StreamBox(StreamBox&&) noexcept = default;
StreamBox& StreamBox::operator=(const StreamBox& other) {
    if (this != &other) *this = StreamBox(other);
    return *this;
}
StreamBox& StreamBox::operator=(StreamBox&&) noexcept = default;
StreamBox::~StreamBox() = default;

bool operator==(const StreamBox& a, const StreamBox& b) {
    // Two empty (moved-from) boxes are equal; an empty box never equals a full one.
    if (!a.stream_ || !b.stream_) return a.stream_ == b.stream_;
    return *a.stream_ == *b.stream_;
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

// A linear scan that stops at the first match, which is the only one while keys stay unique.
const Object* Dictionary::get(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

Object* Dictionary::get_mut(std::string_view key) {
    for (auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

void Dictionary::set(std::string_view key, Object value) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.first == key; });
    if (found != entries_.end()) {
        // The entry moves to the end: rotate it there, then replace the value.
        std::rotate(found, found + 1, entries_.end());
        entries_.back().second = std::move(value);
        return;
    }
    entries_.emplace_back(key, std::move(value));
}

bool Dictionary::erase(std::string_view key) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.first == key; });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

// Entry order counts, so the same entries in another order compare unequal.
bool operator==(const Dictionary& a, const Dictionary& b) { return a.entries_ == b.entries_; }

bool operator==(const Stream& a, const Stream& b) { return a.dict == b.dict && a.data == b.data; }

bool Object::is_name(std::string_view bytes) const {
    const Name* found = as_name();
    return found != nullptr && found->bytes == bytes;
}

std::optional<bool> Object::as_bool() const {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> Object::as_integer() const {
    if (const std::int64_t* value = std::get_if<std::int64_t>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> Object::as_real() const {
    if (const double* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> Object::number() const {
    // Integers beyond 2^53 in magnitude may lose precision in this conversion.
    if (const std::int64_t* value = std::get_if<std::int64_t>(&value_)) {
        return static_cast<double>(*value);
    }
    return as_real();
}

std::optional<ObjectId> Object::as_reference() const {
    if (const ObjectId* value = std::get_if<ObjectId>(&value_)) return *value;
    return std::nullopt;
}

const Dictionary* Object::dictionary_or_stream_dict() const {
    if (const Dictionary* dict = as_dictionary()) return dict;
    if (const Stream* stream = as_stream()) return &stream->dict;
    return nullptr;
}

}  // namespace trovik::pdf
