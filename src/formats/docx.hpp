#pragma once
// A small Word (DOCX) document builder: paragraphs of runs held in memory, serialised into a
// WordprocessingML package (a ZIP of stored members) in one step.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovik::formats::docx {

struct Run {
    std::string text;  // UTF-8; characters XML 1.0 forbids are left out when serialised
    std::optional<std::uint64_t> size_half_points;
    bool bold = false;
    bool italic = false;
};

struct Paragraph {
    std::vector<Run> runs;
    void append(Run run) { runs.push_back(std::move(run)); }
};

class Document {
public:
    void append(Paragraph paragraph) { body_.push_back(std::move(paragraph)); }
    const std::vector<Paragraph>& body() const { return body_; }

    // The main document part, "word/document.xml".
    std::string document_xml() const;

private:
    std::vector<Paragraph> body_;
};

// The body of the main document part, serialised paragraph by paragraph into an unnamed
// scratch file, so that a long document is never held in memory whole.
class StreamedBody {
public:
    static std::expected<StreamedBody, std::string> create();
    StreamedBody(StreamedBody&& other) noexcept;
    StreamedBody& operator=(StreamedBody&&) = delete;
    StreamedBody(const StreamedBody&) = delete;
    StreamedBody& operator=(const StreamedBody&) = delete;
    ~StreamedBody();

    // A failed write gives the system's error text.
    std::expected<void, std::string> append(const Paragraph& paragraph);

    // The serialised paragraphs, read back in chunks; for the packer.
    std::expected<std::uint64_t, std::string> finish();
    std::expected<std::size_t, std::string> read(char* buffer, std::size_t capacity);

private:
    explicit StreamedBody(std::FILE* file) : file_(file) {}
    std::expected<void, std::string> flush();
    std::FILE* file_ = nullptr;
    std::string pending_;
    std::uint64_t size_ = 0;
};

// Text for an XML text node: escaped, invalid UTF-8 as U+FFFD, forbidden characters dropped.
std::string xml_text(std::string_view utf8);

// The whole package as ZIP bytes; every member stored, mode 0755, modified at `written`.
std::expected<std::string, std::string> package(const Document& document, std::time_t written);
// Takes the package's bytes piece after piece; its error ends the package and is its error.
using Write = std::function<std::expected<void, std::string>(std::string_view bytes)>;
// The same package handed to `write` in pieces.
std::expected<void, std::string> write_package(const Document& document, std::time_t written, const Write& write);
// The package whose body is the streamed one.
std::expected<void, std::string> write_package(StreamedBody& body, std::time_t written, const Write& write);

}  // namespace trovik::formats::docx
