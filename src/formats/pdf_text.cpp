#include "formats/pdf_text.hpp"

// poppler's core API: its text output device gives the words of a page in content order, and
// one document serves every page (poppler-cpp copies the cross-reference table and rebuilds
// the fonts for each page).
#include <Annot.h>
#include <Dict.h>
#include <ErrorCodes.h>
#include <Error.h>
#include <Gfx.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <XRef.h>
#include <goo/gfile.h>

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstring>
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
        // Opened once, as an input: a device or FIFO is refused before poppler reads anything.
        auto input = platform::InputFile::open(path);
        if (!input) return std::unexpected("PDF error: " + input.error());
#ifdef _WIN32
        document->file = GooFile::open(path.wstring().c_str());
#else
        document->file = GooFile::open(static_cast<int>(input->release()));
#endif
        if (!document->file) {
            const int error = errno;
            return std::unexpected("PDF error: " + platform::os_error_text(error));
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

namespace {

// The text output device in content order, writing no file. While a page drawer looks for
// marked content a page left open, the ends it meets are noted and kept from the text.
class PageTextDevice : public TextOutputDev {
public:
    PageTextDevice() : TextOutputDev(nullptr, false, 0, true, false) {}

    void endMarkedContent(GfxState* state) override {
        if (probing_) {
            ended_ = true;
            return;
        }
        TextOutputDev::endMarkedContent(state);
    }
    void endActualText(GfxState* state) override {
        if (probing_) {
            ended_ = true;
            return;
        }
        TextOutputDev::endActualText(state);
    }

    // Whether `gfx` still holds a marked-content sequence open (the interpreter keeps its
    // stack, and the visibility of optional content with it, from one content stream to the
    // next). A pending clip, which the next path would apply, is dropped on the way. Either
    // way `gfx` is spoiled for further pages only when the answer is yes.
    bool holds_marked_content(Gfx& gfx) {
        probing_ = true;
        ended_ = false;
        run(gfx, "n");
        run(gfx, "EMC");
        probing_ = false;
        return ended_;
    }

private:
    // Each operator in a content stream of its own: an operator the interpreter refuses stops
    // the rest of its stream.
    static void run(Gfx& gfx, std::string_view content) {
        Stream* bytes =
            new MemStream(content.data(), 0, static_cast<Goffset>(content.size()), Object(new Dict(gfx.getXRef())));
        Object stream(bytes);
        gfx.display(&stream, false);
    }

    bool probing_ = false;
    bool ended_ = false;
};

// glibc gives the top of its heap back to the system once 128 KiB lie free there. The text
// device frees the characters of a page all at once when the next page starts, and with the
// fonts kept from page to page nothing else lies above them: every page would hand its memory
// back and fault it in again, which costs more than the fonts did. A small block taken once a
// page is drawn comes from the top, above the page's characters, and keeps that top in use;
// the block before it is let go then.
class HeapTopReserve {
public:
    void renew() {
        std::unique_ptr<char[]> next(new char[size]);
        current_ = std::move(next);
    }

private:
    static constexpr std::size_t size = 16 * 1024;
    std::unique_ptr<char[]> current_;
};

// Whether two objects draw alike: the same indirect object, or direct values equal all the way
// down. A resource dictionary is small; one that is not, or nests deeper, counts as different.
bool same_drawing_object(const Object& a, const Object& b, int& budget, int depth = 0) {
    if (--budget < 0 || depth > 8 || a.getType() != b.getType()) return false;
    switch (a.getType()) {
    case objRef: return a.getRef() == b.getRef();
    case objBool: return a.getBool() == b.getBool();
    case objInt: return a.getInt() == b.getInt();
    case objInt64: return a.getInt64() == b.getInt64();
    case objReal: return a.getReal() == b.getReal();
    case objName: return std::strcmp(a.getName(), b.getName()) == 0;
    case objNull: return true;
    case objString: return a.getString()->cmp(b.getString()) == 0;
    case objHexString: return a.getHexString()->cmp(b.getHexString()) == 0;
    case objArray:
        if (a.arrayGetLength() != b.arrayGetLength()) return false;
        for (int i = 0; i < a.arrayGetLength(); ++i) {
            if (!same_drawing_object(a.arrayGetNF(i), b.arrayGetNF(i), budget, depth + 1)) return false;
        }
        return true;
    case objDict: {
        const Dict& left = *a.getDict();
        const Dict& right = *b.getDict();
        if (&left == &right) return true;
        if (left.getLength() != right.getLength()) return false;
        for (int i = 0; i < left.getLength(); ++i) {
            if (!same_drawing_object(left.getValNF(i), right.lookupNF(left.getKey(i)), budget, depth + 1)) return false;
        }
        return true;
    }
    default: return false;
    }
}

// Draws pages onto the text device as the document's own page display does (the content,
// then the annotations' appearances), but keeps one interpreter across consecutive pages with
// the same resources, boxes and rotation: an interpreter builds every font of its resources
// when it is made, and a fresh one a page would build them again for every page. A page
// that leaves marked content open gets a fresh interpreter after it.
class PageDrawer {
public:
    explicit PageDrawer(PageTextDevice& device) : device_(device) {}

    void draw(Page& page) {
        if (gfx_ && draws_like_last(page) && !device_.holds_marked_content(*gfx_)) {
            // What making an interpreter tells the device, on the initial state, which no page
            // changed: every page is drawn on a copy of it.
            GfxState* state = gfx_->getState();
            device_.startPage(page.getNum(), state, gfx_->getXRef());
            device_.setDefaultCTM(state->getCTM());
            device_.updateAll(state);
        } else {
            gfx_.reset();
            gfx_.reset(page.createGfx(&device_, 72, 72, 0, false, false, -1, -1, -1, -1, false, nullptr, nullptr));
        }
        last_ = &page;
        Object contents = page.getContents();
        if (!contents.isNull()) {
            gfx_->saveState();
            gfx_->display(&contents);
            gfx_->restoreState();
        } else {
            device_.dump();
        }
        // Annotation borders are stroked with the state they find: a copy too.
        Annots* annotations = page.getAnnots();
        if (annotations && !annotations->getAnnots().empty()) {
            gfx_->saveState();
            for (Annot* annotation : annotations->getAnnots()) annotation->draw(gfx_.get(), false);
            gfx_->restoreState();
            device_.dump();
        }
        device_.endPage();
    }

private:
    bool draws_like_last(Page& page) const {
        if (page.getRotate() != last_->getRotate() || !(*page.getMediaBox() == *last_->getMediaBox()) ||
            !(*page.getCropBox() == *last_->getCropBox())) {
            return false;
        }
        int budget = 4096;
        return same_drawing_object(*page.getResourceDictObject(), *last_->getResourceDictObject(), budget);
    }

    PageTextDevice& device_;
    // Made after the device and gone before it: the interpreter ends its last page on it.
    std::unique_ptr<Gfx> gfx_;
    Page* last_ = nullptr;
};

}  // namespace

std::expected<void, std::string> PlainTextReader::read(const Sink& sink) {
    Layout layout;
    try {
        ensure_global_params();
        MessageCapture capture(nullptr);
        PDFDoc& pdf = *document_->pdf;
        // Raw order: the words as the content streams show them; nothing is written to a file.
        PageTextDevice device;
        if (!device.isOk()) return std::unexpected(std::string("PDF error: the text output could not be set up"));
        PageDrawer drawer(device);
        HeapTopReserve reserve;
        PlacedWord word;
        const int pages = pdf.getNumPages();
        for (int number = 1; number <= pages; ++number) {
            // A page the tree lists but that cannot be read shows nothing.
            Page* page = pdf.getPage(number);
            if (!page) continue;
            drawer.draw(*page);
            reserve.renew();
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
