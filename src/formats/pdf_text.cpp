#include "formats/pdf_text.hpp"

// poppler's core API: its text output device gives the words of a page in content order, and
// one document serves every page (poppler-cpp copies the cross-reference table and rebuilds
// the fonts for each page).
#include <ErrorCodes.h>
#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <XRef.h>
#include <goo/gfile.h>

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::formats {

namespace {

// The library reports through one process-wide callback without a closure: the message of
// the call in progress goes here, and nowhere when no call runs.
thread_local std::string* message_sink = nullptr;

void keep_last_message(ErrorCategory, Goffset position, const char* message) {
    if (!message_sink || !message) return;
    *message_sink = position >= 0 ? "error (" + std::to_string(position) + "): " : std::string("error: ");
    *message_sink += message;
}

// Routes the library's diagnostics into `sink` while alive, and silences them afterwards.
class MessageCapture {
public:
    explicit MessageCapture(std::string* sink) {
        message_sink = sink;
        setErrorCallback(&keep_last_message);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    ~MessageCapture() { message_sink = nullptr; }
};

// The core keeps its settings (text encoding, character maps) in one global that must exist
// before any document. Made once and kept; poppler-cpp, should anything in the process use
// it, drops the global with its last document, so its presence is checked on every call.
void ensure_global_params() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
}

}  // namespace

std::string separator_between(const PlacedWord& previous, const PlacedWord& word) {
    std::string out;
    double s = word.size;
    double distance = std::fabs(word.y - previous.y);
    if (distance > 1.5 * s) out += '\n';
    if (distance > 0.5 * s && word.x < previous.end) out += '\n';
    if (word.x > previous.end + 0.1 * s) out += ' ';
    return out;
}

namespace {

// Appends words one at a time, keeping only the one before.
class Layout {
public:
    void add(const PlacedWord& word) {
        if (has_previous_) {
            std::string separator = separator_between(previous_, word);
            if (word.page != previous_.page && separator.find('\n') == std::string::npos) separator = "\n";
            out_ += separator;
        }
        out_ += word.text;
        previous_ = word;
        has_previous_ = true;
    }
    std::string& text() { return out_; }

private:
    std::string out_;
    PlacedWord previous_;
    bool has_previous_ = false;
};

// Pages are handed on once this much text has gathered: few writes, little held.
constexpr std::size_t piece_size = 256 * 1024;

// Poppler compares each page tree node with every node above it, so a chain of /Kids costs the
// square of its depth: a million levels would take hours. Deeper trees are refused after one
// walk that visits each node once.
constexpr std::size_t max_page_tree_depth = 1000;

bool page_tree_deeper_than(XRef& xref, std::size_t limit) {
    Object catalog = xref.getCatalog();
    if (!catalog.isDict()) return false;
    Object root = catalog.dictLookup("Pages");
    if (!root.isDict()) return false;
    struct Level {
        Object kids;
        int next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({root.dictLookup("Kids")});
    std::set<Ref> seen;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.kids.isArray() || level.next >= level.kids.arrayGetLength()) {
            levels.pop_back();
            continue;
        }
        const int at = level.next++;
        const Object& reference = level.kids.arrayGetNF(at);
        if (!reference.isRef() || !seen.insert(reference.getRef()).second) continue;
        Object kid = level.kids.arrayGet(at);
        if (!kid.isDict()) continue;
        Object kids = kid.dictLookup("Kids");
        if (!kids.isArray()) continue;
        if (levels.size() >= limit) return true;
        levels.push_back({std::move(kids)});
    }
    return false;
}

}  // namespace

std::string lay_out_words(const std::vector<PlacedWord>& words) {
    Layout layout;
    for (const auto& word : words) layout.add(word);
    return std::move(layout.text());
}

struct PlainTextReader::Document {
    // Read where the parser asks, not held whole; the document reads through it, so goes first.
    std::unique_ptr<GooFile> file;
    std::unique_ptr<PDFDoc> pdf;
};

PlainTextReader::PlainTextReader(std::unique_ptr<Document> document) : document_(std::move(document)) {}
PlainTextReader::PlainTextReader(PlainTextReader&&) noexcept = default;
PlainTextReader& PlainTextReader::operator=(PlainTextReader&&) noexcept = default;
PlainTextReader::~PlainTextReader() = default;

std::expected<PlainTextReader, std::string> PlainTextReader::open(const std::filesystem::path& path) {
    std::string last_message;
    try {
        auto document = std::make_unique<Document>();
#ifdef _WIN32
        document->file = GooFile::open(path.wstring().c_str());
#else
        document->file = GooFile::open(path.string());
#endif
        if (!document->file) {
            const int error = errno;
            return std::unexpected("PDF error: " + platform::os_error_text(error));
        }
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            return std::unexpected("PDF error: " + platform::os_error_text(EISDIR));
        }
        ensure_global_params();
        MessageCapture capture(&last_message);
        // The document owns the stream; the stream reads through `file`, which outlives both.
        auto* stream = new FileStream(document->file.get(), 0, false, document->file->size(), Object(objNull));
        document->pdf = std::make_unique<PDFDoc>(stream);
        if (!document->pdf->isOk()) {
            if (document->pdf->getErrorCode() == errEncrypted) {
                return std::unexpected(std::string("PDF error: the document is encrypted and needs a password"));
            }
            return std::unexpected("PDF error: " + (last_message.empty() ? std::string("the file is not a readable PDF")
                                                                        : text::lossy_utf8(last_message)));
        }
        if (page_tree_deeper_than(*document->pdf->getXRef(), max_page_tree_depth)) {
            return std::unexpected(
                fmt::format("PDF error: the page tree is nested more than {} levels deep", max_page_tree_depth));
        }
        return PlainTextReader(std::move(document));
    } catch (const std::exception& error) {
        return std::unexpected("PDF error: " + text::lossy_utf8(error.what()));
    }
}

std::expected<void, std::string> PlainTextReader::read(const Sink& sink) {
    Layout layout;
    try {
        ensure_global_params();
        MessageCapture capture(nullptr);
        PDFDoc& pdf = *document_->pdf;
        // Raw order: the words as the content streams show them; nothing is written to a file.
        TextOutputDev device(nullptr, false, 0, true, false);
        if (!device.isOk()) return std::unexpected(std::string("PDF error: the text output could not be set up"));
        PlacedWord word;
        const int pages = pdf.getNumPages();
        for (int number = 1; number <= pages; ++number) {
            // A page the tree lists but that cannot be read shows nothing.
            if (!pdf.getPage(number)) continue;
            pdf.displayPageSlice(&device, number, 72, 72, 0, false, false, false, -1, -1, -1, -1);
            std::unique_ptr<TextWordList> words = device.makeWordList();
            if (!words) continue;
            for (int i = 0; i < words->getLength(); ++i) {
                const TextWord* shown = words->get(i);
                word.text.clear();
                for (int k = 0; k < shown->getLength(); ++k) text::append_utf8(word.text, *shown->getChar(k));
                if (word.text.empty()) continue;
                double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
                shown->getBBox(&x_min, &y_min, &x_max, &y_max);
                word.x = x_min;
                word.end = x_max;
                word.y = y_max;
                word.size = shown->getFontSize();
                word.page = number - 1;
                layout.add(word);
            }
            if (layout.text().size() >= piece_size) {
                if (auto taken = sink(layout.text()); !taken) return taken;
                layout.text().clear();
            }
        }
    } catch (const std::exception& error) {
        return std::unexpected("PDF error: " + text::lossy_utf8(error.what()));
    }
    if (layout.text().empty()) return {};
    return sink(layout.text());
}

std::expected<std::string, std::string> pdf_plain_text(const std::filesystem::path& path) {
    auto reader = PlainTextReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    std::string text;
    auto read = reader->read([&text](std::string_view piece) -> std::expected<void, std::string> {
        text += piece;
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return text;
}

}  // namespace trovik::formats
