/*
 * Serialises a Word document into a ZIP package of stored, uncompressed members through
 * libarchive. members_of lists the fixed parts plus word/document.xml, which is either the whole
 * string from Document::document_xml or the shared prefix, a StreamedBody read back from its
 * scratch file, and the shared suffix. pack writes each member with its full size declared before
 * its data, into a Sink that appends to a string (package) or forwards each piece to a Write
 * callback (write_package). Both paths build paragraphs with append_paragraph_xml and run_xml, so
 * the same paragraphs give the same document part. Failures of the file, the archive or the
 * callback come back as std::unexpected messages.
 */
#include "formats/docx.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::formats::docx {

namespace {

constexpr std::string_view xml_declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view w_namespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// True for the characters XML 1.0 allows: tab, line feed, carriage return and the listed ranges.
// Other control characters, the surrogate block, U+FFFE and U+FFFF give false, so xml_text drops,
// for example, U+0007.
bool allowed_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Builds one <w:r> element. The <w:rPr> block is written only when some formatting is set, and
// each property is given for both plain and complex-script text (b/bCs, i/iCs, sz/szCs). sz counts
// half points, so size_half_points 24 writes w:val="24", a 12 pt run. The optional is tested for
// presence, so a stored 0 still writes a size.
std::string run_xml(const Run& run) {
    std::string out = "<w:r>";
    if (run.bold || run.italic || run.size_half_points) {
        out += "<w:rPr>";
        if (run.bold) out += "<w:b/><w:bCs/>";
        if (run.italic) out += "<w:i/><w:iCs/>";
        if (run.size_half_points) {
            out += fmt::format("<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", *run.size_half_points);
        }
        out += "</w:rPr>";
    }
    // xml:space="preserve" keeps leading, trailing and repeated spaces that a reader could
    // otherwise collapse.
    out += "<w:t xml:space=\"preserve\">";
    out += xml_text(run.text);
    out += "</w:t></w:r>";
    return out;
}

struct Member {
    Member(std::string_view member_name, std::string member_content, StreamedBody* streamed = nullptr,
           std::string after = {})
        : name(member_name), content(std::move(member_content)), body(streamed), suffix(std::move(after)) {}
    // A view; members_of fills it only from string literals, so it stays valid for the whole pack.
    std::string_view name;
    std::string content;
    StreamedBody* body;  // when set, the part is content, the body, then `suffix`
    // pack writes this only after a streamed body; members without a body leave it empty.
    std::string suffix;
};

// The opening of word/document.xml up to <w:body>, declaring the w: and r: prefixes.
// Document::document_xml and the streamed path both use it, so both produce the same part.
std::string document_prefix() {
    return std::string(xml_declaration) +
           fmt::format(R"(<w:document xmlns:w="{}" )"
                       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)",
                       w_namespace);
}

// Closes the body with the single section's page settings, in twentieths of a point: 11906 by
// 16838 is an A4 portrait page.
constexpr std::string_view document_suffix =
    R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1985" w:right="1701" w:bottom="1701" w:left="1701" w:header="851" w:footer="992" w:gutter="0"/>)"
    R"(</w:sectPr></w:body></w:document>)";

void append_paragraph_xml(const Paragraph& paragraph, std::string& out) {
    out += "<w:p>";
    for (const auto& run : paragraph.runs) out += run_xml(run);
    out += "</w:p>";
}

std::string part(std::string_view body) { return std::string(xml_declaration) + std::string(body); }

// `document` serves when `body` is null.
std::vector<Member> members_of(const Document* document, StreamedBody* body) {
    // The order here is the order of entries in the ZIP, with [Content_Types].xml first. Every
    // part overridden in [Content_Types].xml is pushed below, and each relationship target in the
    // two .rels members names one of them. A new part needs all three entries.
    std::vector<Member> members;
    members.push_back({"[Content_Types].xml", part(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
        R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
        R"(<Override PartName="/word/fontTable.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
        R"(<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>)"
        R"(<Override PartName="/word/commentsExtended.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtended+xml"/>)"
        R"(<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>)"
        R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
        R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
        R"(<Override PartName="/docProps/custom.xml" ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/>)"
        R"(</Types>)")});
    members.push_back({"_rels/.rels", part(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties" Target="docProps/custom.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)")});
    // Fixed properties: creator and editor "unknown" and both times at the Unix epoch, so these
    // parts never vary; `written` reaches only the ZIP entry times.
    members.push_back({"docProps/core.xml", part(R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
        R"(xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
        R"(<dc:creator>unknown</dc:creator><cp:lastModifiedBy>unknown</cp:lastModifiedBy>)"
        R"(<dcterms:created xsi:type="dcterms:W3CDTF">1970-01-01T00:00:00Z</dcterms:created>)"
        R"(<dcterms:modified xsi:type="dcterms:W3CDTF">1970-01-01T00:00:00Z</dcterms:modified>)"
        R"(</cp:coreProperties>)")});
    members.push_back({"docProps/app.xml", part(R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
        R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
        R"(<Template>Normal.dotm</Template><TotalTime>0</TotalTime><DocSecurity>0</DocSecurity>)"
        R"(<ScaleCrop>false</ScaleCrop><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>)"
        R"(<HyperlinksChanged>false</HyperlinksChanged></Properties>)")});
    members.push_back({"docProps/custom.xml", part(R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
        R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"/>)")});
    members.push_back({"word/_rels/document.xml.rels", part(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable" Target="fontTable.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"
        R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>)"
        R"(<Relationship Id="rId6" Type="http://schemas.microsoft.com/office/2011/relationships/commentsExtended" Target="commentsExtended.xml"/>)"
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>)"
        R"(</Relationships>)")});
    // With a streamed body, the entry is assembled at write time from prefix, body and suffix;
    // otherwise the whole part is built now. pack passes a null `document` only together with a
    // body, so the branch taken always has a valid pointer.
    if (body) {
        members.push_back({"word/document.xml", document_prefix(), body, std::string(document_suffix)});
    } else {
        members.push_back({"word/document.xml", document->document_xml()});
    }
    members.push_back({"word/styles.xml", part(fmt::format(R"(<w:styles xmlns:w="{}">)"
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" )"
        R"(w:eastAsia="Times New Roman" w:cs="Times New Roman"/><w:sz w:val="24"/><w:szCs w:val="24"/>)"
        R"(<w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr/></w:pPrDefault></w:docDefaults>)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
        R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
        R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/>)"
        R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
        R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
        R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
        R"(</w:styles>)", w_namespace))});
    // The footnote ids -1 and 0 named here are the separator and continuation separator defined in
    // word/footnotes.xml below; the two parts must keep the same ids.
    members.push_back({"word/settings.xml", part(fmt::format(R"(<w:settings xmlns:w="{}">)"
        R"(<w:defaultTabStop w:val="709"/><w:characterSpacingControl w:val="doNotCompress"/>)"
        R"(<w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr>)"
        R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>)"
        R"(</w:settings>)", w_namespace))});
    members.push_back({"word/fontTable.xml", part(fmt::format(R"(<w:fonts xmlns:w="{}">)"
        R"(<w:font w:name="Times New Roman"><w:charset w:val="00"/><w:family w:val="roman"/><w:pitch w:val="variable"/></w:font>)"
        R"(<w:font w:name="Arial"><w:charset w:val="00"/><w:family w:val="swiss"/><w:pitch w:val="variable"/></w:font>)"
        R"(</w:fonts>)", w_namespace))});
    // An empty part, still required because the overrides and relationships above name it.
    members.push_back({"word/numbering.xml", part(fmt::format(R"(<w:numbering xmlns:w="{}"/>)", w_namespace))});
    members.push_back({"word/comments.xml", part(fmt::format(R"(<w:comments xmlns:w="{}"/>)", w_namespace))});
    members.push_back({"word/commentsExtended.xml", part(
        R"(<w15:commentsEx xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
        R"(xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" mc:Ignorable="w15"/>)")});
    members.push_back({"word/footnotes.xml", part(fmt::format(R"(<w:footnotes xmlns:w="{}">)"
        R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
        R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)"
        R"(</w:footnotes>)", w_namespace))});
    return members;
}

// Where the archive's bytes go: a string in memory, or the writer's callback.
struct Sink {
    // Exactly one of `bytes` and `write` is set: package sets `bytes`, the write_package overloads
    // set `write`, and write_to_sink tests `bytes` first.
    std::string* bytes = nullptr;
    const Write* write = nullptr;
    std::string error{};  // what a failed write said
};

// libarchive's write callback. Success reports the whole length as written. Returning -1 makes the
// current libarchive call fail, and the callback's own message is kept in `error` so that it is
// reported instead of libarchive's.
la_ssize_t write_to_sink(struct archive*, void* client, const void* buffer, std::size_t length) {
    auto* sink = static_cast<Sink*>(client);
    if (sink->bytes) {
        sink->bytes->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
    }
    if (auto written = (*sink->write)(std::string_view(static_cast<const char*>(buffer), length)); !written) {
        sink->error = written.error();
        return -1;
    }
    return static_cast<la_ssize_t>(length);
}

// Prefers the callback's message, then libarchive's error string passed through text::lossy_utf8,
// then a fixed text when libarchive gives none.
std::string archive_message(struct archive* a, const Sink& sink) {
    if (!sink.error.empty()) return sink.error;
    const char* text = archive_error_string(a);
    return text ? text::lossy_utf8(text) : std::string("unknown archive error");
}

// The unique_ptrs free the writer and each entry on every return path, including the early error
// returns.
std::expected<void, std::string> pack(const Document* document, StreamedBody* body, std::time_t written, Sink& sink) {
    std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
    if (!a) return std::unexpected(std::string("cannot create the archive writer"));
    // A stored ZIP with UTF-8 member names. Setting bytes-in-last-block to 1 turns off
    // libarchive's padding of the final block, so the output ends exactly where the ZIP does.
    // open2 gets only a write callback, with the sink as its client data.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_zip_set_compression_store(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open2(a.get(), &sink, nullptr, &write_to_sink, nullptr, nullptr) != ARCHIVE_OK) {
        return std::unexpected(archive_message(a.get(), sink));
    }
    std::vector<char> chunk;
    for (auto& member : members_of(document, body)) {
        std::uint64_t body_size = 0;
        // finish flushes the body and rewinds its file. It has to run before the header, because
        // the entry's size must be set before archive_write_header.
        if (member.body) {
            auto finished = member.body->finish();
            if (!finished) return std::unexpected(finished.error());
            body_size = *finished;
        }
        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                                   &archive_entry_free);
        std::string name(member.name);
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0755);
        // The declared size is the sum of the three pieces: a 200-byte prefix, 50000 body bytes
        // and a 300-byte suffix give 50500. Fixed members have body_size 0 and an empty suffix, so
        // only their content counts.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.content.size() + body_size + member.suffix.size()));
        archive_entry_set_mtime(entry.get(), written, 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) {
            return std::unexpected(archive_message(a.get(), sink));
        }
        // Any short write count counts as failure and carries the sink's or libarchive's message.
        auto put = [&](const char* data, std::size_t size) -> std::expected<void, std::string> {
            if (archive_write_data(a.get(), data, size) != static_cast<la_ssize_t>(size)) {
                return std::unexpected(archive_message(a.get(), sink));
            }
            return {};
        };
        if (auto done = put(member.content.data(), member.content.size()); !done) return done;
        if (member.body) {
            chunk.resize(1 << 16);
            // Reads exactly the size finish reported. A read of 0 while bytes are still owed ends
            // the loop with an error instead of spinning, and the min keeps `left` from wrapping
            // below zero.
            for (std::uint64_t left = body_size; left > 0;) {
                auto got = member.body->read(chunk.data(), chunk.size());
                if (!got) return std::unexpected(got.error());
                if (*got == 0) return std::unexpected(std::string("the document body ended early"));
                if (auto done = put(chunk.data(), *got); !done) return done;
                left -= std::min<std::uint64_t>(left, *got);
            }
            if (auto done = put(member.suffix.data(), member.suffix.size()); !done) return done;
        }
    }
    // Closing writes the ZIP's central directory and pushes the last data through the sink, so it
    // can still fail with the callback's error.
    if (archive_write_close(a.get()) != ARCHIVE_OK) return std::unexpected(archive_message(a.get(), sink));
    return {};
}

}  // namespace

// Walks the input one decoded character at a time, advancing by the decoded length. The five XML
// special characters become entities and malformed sequences become text::replacement_utf8.
// Allowed characters are copied as their original bytes, and forbidden ones are dropped. For
// example, "a<b" gives "a&lt;b" and "x\x07y" gives "xy".
std::string xml_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const text::Decoded d = text::decode_utf8_at(utf8, i);
        switch (d.code_point) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (!d.well_formed) out += text::replacement_utf8;
                else if (allowed_in_xml(d.code_point)) out.append(utf8.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

std::string Document::document_xml() const {
    std::string out = document_prefix();
    for (const auto& paragraph : body_) append_paragraph_xml(paragraph, out);
    out += document_suffix;
    return out;
}

// std::tmpfile gives an unnamed file opened for update, which is removed when it is closed or at
// normal program exit. A failure is reported as the text for errno.
std::expected<StreamedBody, std::string> StreamedBody::create() {
    std::FILE* file = std::tmpfile();
    if (!file) return std::unexpected(platform::os_error_text(errno));
    return StreamedBody(file);
}

// Takes over the file and nulls it in `other`, so only the new object's destructor closes it.
StreamedBody::StreamedBody(StreamedBody&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), pending_(std::move(other.pending_)), size_(other.size_) {}

StreamedBody::~StreamedBody() {
    if (file_) std::fclose(file_);
}

// Moves `pending_` into the file. `size_` counts only bytes whose fwrite succeeded, and `pending_`
// is cleared only after that, so a failed write leaves both as they were.
std::expected<void, std::string> StreamedBody::flush() {
    if (pending_.empty()) return {};
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) {
        return std::unexpected(platform::os_error_text(errno));
    }
    size_ += pending_.size();
    pending_.clear();
    return {};
}

// Serialises into `pending_` and flushes once it holds at least 64 KiB. With 65000 bytes pending,
// a 1000-byte paragraph makes 66000, and all of it goes to the file, so memory stays near 64 KiB
// plus one paragraph.
std::expected<void, std::string> StreamedBody::append(const Paragraph& paragraph) {
    append_paragraph_xml(paragraph, pending_);
    if (pending_.size() >= (1 << 16)) return flush();
    return {};
}

// Flushes the remaining paragraphs and the stdio buffer, then rewinds so that read starts at the
// first body byte. It returns the body's total length, which pack adds into the entry size.
std::expected<std::uint64_t, std::string> StreamedBody::finish() {
    if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        return std::unexpected(platform::os_error_text(errno));
    }
    return size_;
}

// Returns up to `capacity` bytes. A 0 without a stream error means end of file, which pack reports
// as an early end while bytes remain.
std::expected<std::size_t, std::string> StreamedBody::read(char* buffer, std::size_t capacity) {
    std::size_t got = std::fread(buffer, 1, capacity, file_);
    if (got == 0 && std::ferror(file_)) return std::unexpected(platform::os_error_text(errno));
    return got;
}

// The sink appends every piece libarchive writes, so `bytes` holds the full ZIP once pack
// succeeds; on failure the partial bytes are discarded.
std::expected<std::string, std::string> package(const Document& document, std::time_t written) {
    std::string bytes;
    Sink sink{&bytes};
    if (auto packed = pack(&document, nullptr, written, sink); !packed) return std::unexpected(packed.error());
    return bytes;
}

// Each piece goes to `write` as libarchive produces it, and an error from `write` ends pack with
// that message.
std::expected<void, std::string> write_package(const Document& document, std::time_t written, const Write& write) {
    Sink sink{nullptr, &write};
    return pack(&document, nullptr, written, sink);
}

std::expected<void, std::string> write_package(StreamedBody& body, std::time_t written, const Write& write) {
    Sink sink{nullptr, &write};
    return pack(nullptr, &body, written, sink);
}

}  // namespace trovik::formats::docx
