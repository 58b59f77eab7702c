#include "pdf/model/object.hpp"

#include <algorithm>

namespace trovik::pdf {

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
    if (!a.stream_ || !b.stream_) return a.stream_ == b.stream_;
    return *a.stream_ == *b.stream_;
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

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

void Dictionary::set(std::string key, Object value) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.first == key; });
    if (found != entries_.end()) {
        // The entry moves to the end: rotate it there, then replace the value.
        std::rotate(found, found + 1, entries_.end());
        entries_.back().second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool Dictionary::erase(std::string_view key) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.first == key; });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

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
