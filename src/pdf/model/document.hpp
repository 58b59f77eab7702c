#pragma once
// A PDF document as a table of objects: loaded through qpdf, written by our own writer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "pdf/model/object.hpp"

namespace trovik::pdf {

class Document {
public:
    // Reads the whole file and converts every object of its cross-reference table (object and
    // cross-reference stream containers are not objects of the model; their members are).
    // Dictionaries keep the file's key order and their null-valued entries; where the order
    // cannot be recovered (a damaged object), keys come in byte order. Streams keep their
    // stored bytes. A file encrypted with the empty user password comes out decrypted. The
    // trailer loses the entries of the old file's structure (Size, Prev, XRefStm, Encrypt and
    // the cross-reference stream's own keys). Every failure is one text.
    static std::expected<Document, std::string> load(const std::filesystem::path& path);
    // What a load may leave out.
    struct LoadOptions {
        // False: the dictionaries of objects come in byte order rather than the file's order (the
        // trailer keeps the file's), which spares a second reading of every object. For an
        // operation that only copies the objects on.
        bool file_key_order = true;
    };
    static std::expected<Document, std::string> load(const std::filesystem::path& path,
                                                     const LoadOptions& options);
    // An empty document: no objects, highest number 0, empty trailer.
    static Document create(std::string version);

    const std::map<ObjectId, Object>& objects() const { return objects_; }
    const Object* get(ObjectId id) const;
    Object* get_mut(ObjectId id);
    // Replaces what is stored under `id`; raises the highest number when needed.
    void store(ObjectId id, Object object);
    // Stores under (highest + 1, 0) and makes that the highest number.
    ObjectId store_next(Object object);

    std::uint32_t max_object_number() const { return max_object_number_; }
    // Never goes below the highest number in use.
    void set_max_object_number(std::uint32_t number);

    const Dictionary& trailer() const { return trailer_; }
    Dictionary& trailer_mut() { return trailer_; }
    const std::string& version() const { return version_; }

    // Follows references (a bounded chain); nullptr for a dangling one. A direct object is
    // returned as it is.
    const Object* resolve(const Object& object) const;
    // The dictionary an object is or refers to (a stream's dictionary included), or nullptr.
    const Dictionary* resolve_dictionary(const Object& object) const;

    // The pages in page-tree order, index 0 = page 1, walking from the trailer's Root and the
    // catalog's "Pages". A node is a dictionary with /Type /Pages, or without /Type /Page but
    // with a Kids array; a leaf is /Type /Page, or an untyped dictionary without Kids; anything
    // else in Kids is passed over. Each object is visited once, so cycles and repeated kids
    // end there. "Count" is never read.
    std::vector<ObjectId> page_map() const;

    Document deep_copy() const { return *this; }

    // 1-based numbers of page_map(); numbers out of range are ignored. Each page leaves the
    // Kids of the node it was found under, the Count of every node of the tree becomes the
    // number of pages left below it, and the page objects are removed. An entry that the walk
    // takes for a page without its being typed one (a resource dictionary listed in Kids)
    // only leaves the Kids, since something else may still use the object.
    void delete_pages(std::span<const std::uint32_t> page_numbers);

    // Whether the object is a dictionary typed /Page: what delete_pages removes.
    static bool is_typed_page(const Object* object);

    // Drops every object not reachable from the trailer; returns the removed ids in order.
    std::vector<ObjectId> remove_unreachable();

    // A stream whose "Length" is the byte count of `data`.
    static Object make_stream(Dictionary dict, std::string data);

    // Writes the whole document atomically: header, every object under a number of its own, a
    // classic cross-reference table and the trailer with "Size". Objects of generation 0
    // whose numbers leave few gaps (the highest at most n + n/8 + 16 for n objects) keep
    // them; otherwise they are numbered 1..n (generation 0) in the order they are reached from
    // the trailer, then what nothing reaches, in id order. A reference to nothing stored is
    // written as null, or left out of a Contents or Kids array. The same document gives the
    // same bytes.
    std::expected<void, std::string> save(const std::filesystem::path& path) const;
    // The bytes save() writes.
    std::expected<std::string, std::string> serialize() const;
    // The same bytes into `out`, replacing what it held; its capacity is reused from call to call.
    std::expected<void, std::string> serialize_into(std::string& out) const;

    // The page's content: its "Contents" stream, or the streams of a Contents array joined
    // with a line break between them, each read as content_stream_data() gives it. Anything
    // that is not a stream adds nothing.
    std::string page_content(ObjectId page) const;
    struct PageContent {
        std::string bytes;
        // A stream of it decoded to nothing, and stands in with its stored bytes.
        bool undecoded = false;
        // The streams hold more than the budget: `bytes` is cut short.
        bool over_budget = false;
    };
    // The same, reading no more than `budget` bytes (the stored bytes that stand in for a
    // stream count too).
    PageContent page_content(ObjectId page, std::size_t budget) const;

    // The stream's data through its filter chain ("Filter"/"DecodeParms", references followed).
    // Fails on a filter that cannot be decoded losslessly and on damaged data.
    std::expected<std::string, std::string> decode_stream(const Stream& stream) const;

    // A content stream's data, as viewers read it: decoded through its filters; when they break
    // partway, the bytes decoded before the break; when nothing decodes (or the stream decodes
    // beyond its own limit), the stored bytes, `decoded` false. More than `budget` bytes are
    // never read: then `over_budget` is set and `bytes` is empty.
    struct StreamData {
        std::string bytes;
        bool decoded = true;
        bool over_budget = false;
    };
    StreamData content_stream_data(const Stream& stream, std::size_t budget) const;

    // The size of the file the document was loaded from (0 for one made in memory).
    std::size_t source_size() const { return source_size_; }

private:
    std::map<ObjectId, Object> objects_;
    std::uint32_t max_object_number_ = 0;
    Dictionary trailer_;
    std::string version_ = "1.4";
    std::size_t source_size_ = 0;
};

}  // namespace trovik::pdf
