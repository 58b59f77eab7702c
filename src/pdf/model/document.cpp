#include "pdf/model/document.hpp"

namespace trovik::pdf {

std::expected<Document, std::string> Document::load(const std::filesystem::path&) {
    return std::unexpected(std::string("not yet"));
}

Document Document::create(std::string version) {
    Document document;
    document.version_ = std::move(version);
    return document;
}

const Object* Document::get(ObjectId id) const {
    auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : &found->second;
}

Object* Document::get_mut(ObjectId id) {
    auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : &found->second;
}

void Document::store(ObjectId id, Object object) {
    objects_.insert_or_assign(id, std::move(object));
    if (id.number > max_object_number_) max_object_number_ = id.number;
}

ObjectId Document::store_next(Object object) {
    ObjectId id{max_object_number_ + 1, 0};
    store(id, std::move(object));
    return id;
}

bool Document::remove(ObjectId id) { return objects_.erase(id) > 0; }

void Document::set_max_object_number(std::uint32_t number) {
    std::uint32_t in_use = objects_.empty() ? 0 : objects_.rbegin()->first.number;
    max_object_number_ = std::max(number, in_use);
}

const Object* Document::resolve(const Object&) const { return nullptr; }
const Dictionary* Document::resolve_dictionary(const Object&) const { return nullptr; }
std::vector<ObjectId> Document::page_map() const { return {}; }
void Document::delete_pages(std::span<const std::uint32_t>) {}
std::vector<ObjectId> Document::remove_unreachable() { return {}; }

Object Document::make_stream(Dictionary dict, std::string data) {
    dict.set("Length", Object(static_cast<std::int64_t>(data.size())));
    return Object(Stream{std::move(dict), std::move(data)});
}

std::expected<void, std::string> Document::save(const std::filesystem::path&) const {
    return std::unexpected(std::string("not yet"));
}
std::expected<std::string, std::string> Document::serialize() const {
    return std::unexpected(std::string("not yet"));
}
std::string Document::page_content(ObjectId) const { return {}; }
std::expected<std::string, std::string> Document::decode_stream(const Stream&) const {
    return std::unexpected(std::string("not yet"));
}

}  // namespace trovik::pdf
