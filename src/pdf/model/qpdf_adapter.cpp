// Loading and stream decoding over qpdf. Nothing qpdf throws leaves this file.

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <charconv>
#include <exception>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "pdf/model/document.hpp"
#include "pdf/model/internal.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {
namespace {

// qpdf itself refuses deeper nesting; this only keeps our recursion bounded whatever it does.
constexpr int max_depth = 1000;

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

Dictionary dictionary_from(QPDFObjectHandle& handle, int depth) {
    Dictionary dict;
    // qpdf keeps dictionaries as sorted maps, so the file's key order is not available; the
    // keys come in byte order. getDictAsMap keeps null-valued entries, ditems would drop them.
    auto& entries = dict.entries_mut();
    for (auto& [key, value] : handle.getDictAsMap()) {
        entries.emplace_back(key.size() > 0 && key[0] == '/' ? key.substr(1) : key,
                             from_qpdf(value, depth + 1));
    }
    return dict;
}

Object from_qpdf(QPDFObjectHandle handle, int depth) {
    if (depth > max_depth) return Object();
    if (depth > 0 && handle.isIndirect()) {
        QPDFObjGen og = handle.getObjGen();
        if (og.getObj() < 0 || og.getGen() < 0 || og.getGen() > 65535) return Object();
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
        for (auto& item : handle.getArrayAsVector()) array.push_back(from_qpdf(item, depth + 1));
        return Object(std::move(array));
    }
    case ::ot_dictionary: return Object(dictionary_from(handle, depth));
    case ::ot_stream: {
        QPDFObjectHandle dict = handle.getDict();
        Stream stream{dictionary_from(dict, depth), {}};
        auto raw = handle.getRawStreamData();
        if (raw) {
            stream.data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        }
        return Object(std::move(stream));
    }
    default: return Object();
    }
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
    if (const Name* name = resolved->as_name()) return QPDFObjectHandle::newName("/" + name->bytes);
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
            result.replaceKey("/" + key, to_qpdf(document, item, depth + 1));
        }
        return result;
    }
    return QPDFObjectHandle::newNull();
}

}  // namespace

std::expected<Document, std::string> Document::load(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    try {
        // qpdf keeps pointing into `bytes` while it parses; it lives until this returns.
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.setAttemptRecovery(true);
        std::string description = platform::display_path(path);
        qpdf.processMemoryFile(description.c_str(), bytes->data(), bytes->size());

        Document document;
        document.version_ = qpdf.getPDFVersion();
        auto table = qpdf.getXRefTable();
        std::set<int> object_streams;
        for (const auto& [og, entry] : table) {
            if (entry.getType() == 2) object_streams.insert(entry.getObjStreamNumber());
        }
        for (const auto& [og, entry] : table) {
            if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 65535) continue;
            auto number = static_cast<std::uint32_t>(og.getObj());
            document.max_object_number_ = std::max(document.max_object_number_, number);
            QPDFObjectHandle handle = qpdf.getObjectByObjGen(og);
            if (is_container(handle, og.getObj(), object_streams)) continue;
            document.objects_.emplace(ObjectId{number, static_cast<std::uint16_t>(og.getGen())},
                                      from_qpdf(handle, 0));
        }

        QPDFObjectHandle trailer = qpdf.getTrailer();
        if (trailer.isDictionary()) {
            document.trailer_ = dictionary_from(trailer, 0);
            // Entries of the old file's structure; the writer makes its own.
            for (const char* key : {"Prev", "XRefStm", "Encrypt", "Size", "Type", "W", "Index",
                                    "Filter", "DecodeParms", "Length", "DL"}) {
                document.trailer_.erase(key);
            }
        }
        return document;
    } catch (const QPDFExc& error) {
        return std::unexpected(qpdf_error_text(error));
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("The file is not a readable PDF ({})", error.what()));
    }
}

std::expected<std::string, std::string> Document::decode_stream(const Stream& stream) const {
    const Object* filter = stream.dict.get("Filter");
    const Object* parms = stream.dict.get("DecodeParms");
    if (filter == nullptr || resolve(*filter) == nullptr || resolve(*filter)->is_null()) {
        return stream.data;
    }
    if (const Array* filters = resolve(*filter)->as_array(); filters != nullptr && filters->empty()) {
        return stream.data;
    }
    try {
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        QPDFObjectHandle handle = scratch.newStream(stream.data);
        QPDFObjectHandle dict = handle.getDict();
        dict.replaceKey("/Filter", to_qpdf(*this, *filter, 0));
        if (parms != nullptr) dict.replaceKey("/DecodeParms", to_qpdf(*this, *parms, 0));
        std::string decoded;
        Pl_String sink("decoded", nullptr, decoded);
        bool attempted = false;
        bool ok = handle.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
        if (!attempted) return std::unexpected(std::string("The stream's filter cannot be decoded"));
        if (!ok) return std::unexpected(std::string("The stream's data is damaged"));
        return decoded;
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("The stream cannot be decoded ({})", error.what()));
    }
}

}  // namespace trovik::pdf
