#include "formats/pdf_text.hpp"

// poppler's core API: its text output device gives the words of a page in content order, and
// one document serves every page (poppler-cpp copies the cross-reference table and rebuilds
// the fonts for each page).
#include <Annot.h>
#include <Array.h>
#include <Catalog.h>
#include <Dict.h>
#include <ErrorCodes.h>
#include <Error.h>
#include <Gfx.h>
#include <GlobalParams.h>
#include <OptionalContent.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <XRef.h>
#include <goo/gfile.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "pdf/model/limits.hpp"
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

namespace limits = pdf::limits;

// What the interpreter may do for one page and for the whole document. Once a bound is passed
// the page's streams end, its forms and characters are dropped, and the reading fails with
// the reason, naming the page.
class Budget {
public:
    explicit Budget(std::size_t file_bytes)
        : page_bytes_limit_(limits::page_content_budget(file_bytes)),
          document_bytes_limit_(limits::document_content_budget(file_bytes)) {}

    void start_page(int number) {
        page_ = number;
        page_bytes_ = 0;
        forms_ = 0;
        chars_ = 0;
        page_codes_ = 0;
    }
    bool exceeded() const { return reason_.has_value(); }
    const std::optional<std::string>& reason() const { return reason_; }

    bool take_bytes(std::uint64_t bytes) {
        if (exceeded()) return false;
        if (bytes > page_bytes_limit_ - page_bytes_) {
            return fail(fmt::format("page {} decodes more than {} MB of content", page_, page_bytes_limit_ >> 20));
        }
        if (bytes > document_bytes_limit_ - document_bytes_) {
            return fail(fmt::format("the document decodes more than {} MB of content by page {}",
                                    document_bytes_limit_ >> 20, page_));
        }
        page_bytes_ += static_cast<std::size_t>(bytes);
        document_bytes_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool take_form() {
        if (exceeded()) return false;
        if (forms_ == limits::max_forms_drawn_per_page) {
            return fail(fmt::format("page {} draws more than {} forms", page_, limits::max_forms_drawn_per_page));
        }
        ++forms_;
        return true;
    }
    bool take_char() {
        if (exceeded()) return false;
        if (chars_ == limits::max_chars_shown_per_page) {
            return fail(fmt::format("page {} shows more than {} characters", page_, limits::max_chars_shown_per_page));
        }
        ++chars_;
        return true;
    }
    bool take_cmap_codes(std::uint64_t codes) {
        if (exceeded()) return false;
        if (codes > limits::max_cmap_codes_per_page - page_codes_) {
            return fail(fmt::format("the fonts of page {} map more than {} character codes", page_,
                                    limits::max_cmap_codes_per_page));
        }
        if (codes > limits::max_cmap_codes_per_document - document_codes_) {
            return fail(fmt::format("the fonts of the document map more than {} character codes by page {}",
                                    limits::max_cmap_codes_per_document, page_));
        }
        page_codes_ += codes;
        document_codes_ += codes;
        return true;
    }

    // For the interpreter's own check between operators.
    static bool abort_check(void* budget) { return static_cast<Budget*>(budget)->exceeded(); }

private:
    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    std::size_t page_bytes_limit_;
    std::size_t document_bytes_limit_;
    std::size_t page_bytes_ = 0;
    std::size_t document_bytes_ = 0;
    std::size_t forms_ = 0;
    std::size_t chars_ = 0;
    std::uint64_t page_codes_ = 0;
    std::uint64_t document_codes_ = 0;
    int page_ = 0;
    std::optional<std::string> reason_;
};

// Follows content as it is read, to find each inline image's size before the interpreter
// meets it: the interpreter passes over an image by reading as many bytes as its size tells,
// whatever the data holds, so the size must be taken from the budget before the image starts.
// Every "BI" standing alone is taken for an image, in strings and image data too, so that no
// image can hide from the check whatever the bytes before it; only a dictionary that gives a
// width, a height and then "ID" costs anything.
class InlineImageScanner {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // Scans buffer[from, to); returns false when an image beyond the budget starts at
    // image_start().
    bool scan(const unsigned char* buffer, std::size_t from, std::size_t to, Budget& budget) {
        for (std::size_t i = from; i < to; ++i) {
            if (!step(buffer[i], i, budget)) return false;
        }
        return true;
    }
    // Where the bytes that may still turn out to begin an image start; none when none may.
    std::size_t held_from() const { return in_dictionary_ ? image_start_ : token_start_; }
    std::size_t image_start() const { return image_start_; }
    void shift(std::size_t by) {
        if (token_start_ != none) token_start_ -= by;
        if (image_start_ != none) image_start_ -= by;
    }
    // An image dictionary this long is none; its bytes are let through.
    static constexpr std::size_t longest_dictionary = 64 * 1024;
    void give_up_dictionary() {
        in_dictionary_ = false;
        image_start_ = none;
        token_start_ = none;
        token_.clear();
    }

private:
    static bool is_white(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }
    static bool is_delimiter(unsigned char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }

    bool step(unsigned char c, std::size_t at, Budget& budget) {
        if (!is_white(c) && !is_delimiter(c)) {
            if (token_start_ == none) token_start_ = at;
            if (token_.size() < 32) token_ += static_cast<char>(c);
            return true;
        }
        if (token_start_ != none && !end_token(budget)) return false;
        if (in_dictionary_) {
            if (c == '[' || c == '<') {
                if (depth_ == 0 && !key_.empty()) first_in_value_ = true;
                ++depth_;
            } else if ((c == ']' || c == '>') && depth_ > 0 && --depth_ == 0) {
                key_.clear();
            }
        }
        name_next_ = c == '/';
        return true;
    }

    bool end_token(Budget& budget) {
        const std::size_t start = token_start_;
        token_start_ = none;
        const bool name = name_next_;
        name_next_ = false;
        std::string token;
        token.swap(token_);
        if (!in_dictionary_) {
            if (token == "BI" && !name) {
                in_dictionary_ = true;
                image_start_ = start;
                width_ = height_ = 0;
                bits_ = 8;
                components_ = 1;
                depth_ = 0;
                key_.clear();
            }
            return true;
        }
        if (!name && token == "ID" && depth_ == 0) {
            // A row cannot overflow (below 2^31 pixels of at most 4 x 32 bits); the whole can.
            const std::uint64_t row = (width_ * components_ * bits_ + 7) / 8;
            const std::uint64_t bytes =
                height_ != 0 && row > UINT64_MAX / height_ ? UINT64_MAX : row * height_;
            if (!budget.take_bytes(bytes)) return false;
            in_dictionary_ = false;
            image_start_ = none;
            return true;
        }
        if (depth_ > 0) {
            // Only the first element of an array value tells anything: an indexed colour space.
            if (first_in_value_ && key_ == "CS") components_ = abbreviated(token) == "I" ? 1 : 4;
            first_in_value_ = false;
            return true;
        }
        if (key_.empty()) {
            if (name) key_ = abbreviated(token);
            return true;
        }
        if (key_ == "W" || key_ == "H" || key_ == "BPC") {
            std::uint64_t value = 0;
            for (char digit : token) {
                if (digit < '0' || digit > '9') break;
                value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(digit - '0'), 1u << 31);
            }
            (key_ == "W" ? width_ : key_ == "H" ? height_ : bits_) = key_ == "BPC" ? std::min<std::uint64_t>(value, 32) : value;
        } else if (key_ == "CS") {
            // A colour space named from the resources may have any number of components: four
            // stands for them.
            const std::string space = abbreviated(token);
            components_ = space == "RGB" ? 3 : space == "G" || space == "I" ? 1 : 4;
        } else if (key_ == "IM" && token == "true") {
            components_ = 1;
            bits_ = 1;
        }
        key_.clear();
        return true;
    }

    static std::string abbreviated(const std::string& name) {
        if (name == "Width") return "W";
        if (name == "Height") return "H";
        if (name == "BitsPerComponent") return "BPC";
        if (name == "ColorSpace") return "CS";
        if (name == "ImageMask") return "IM";
                if (name == "DeviceGray") return "G";
        if (name == "DeviceRGB") return "RGB";
        if (name == "DeviceCMYK") return "CMYK";
        if (name == "Indexed") return "I";
        return name;
    }

    bool in_dictionary_ = false;
    std::string token_;
    std::size_t token_start_ = none;
    std::size_t image_start_ = none;
    bool name_next_ = false;
    std::string key_;
    int depth_ = 0;
    bool first_in_value_ = false;
    std::uint64_t width_ = 0, height_ = 0, bits_ = 8, components_ = 1;
};

// A content stream as the interpreter reads it, each decoded byte taken from the budget; once
// the budget is spent the stream ends. Bytes that may begin an inline image are held back
// until its size is known.
class BudgetedStream : public Stream {
public:
    BudgetedStream(Object stream, Budget& budget) : stream_(std::move(stream)), str_(stream_.getStream()), budget_(budget) {}

    StreamKind getKind() const override { return str_->getKind(); }
    void reset() override {
        str_->reset();
        buffer_.clear();
        next_ = ready_ = 0;
        ended_ = false;
        scanner_ = InlineImageScanner();
    }
    void close() override { str_->close(); }
    int getChar() override { return next_ < ready_ || fill() ? buffer_[next_++] : EOF; }
    int lookChar() override { return next_ < ready_ || fill() ? buffer_[next_] : EOF; }
    // The raw bytes would pass by the budget; nothing asks a content stream for them.
    int getUnfilteredChar() override { return EOF; }
    void unfilteredReset() override { reset(); }
    Goffset getPos() override { return str_->getPos(); }
    void setPos(Goffset pos, int dir) override {
        str_->setPos(pos, dir);
        buffer_.clear();
        next_ = ready_ = 0;
    }
    GooString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool last) const override { return str_->isBinary(last); }
    BaseStream* getBaseStream() override { return str_->getBaseStream(); }
    Stream* getUndecodedStream() override { return this; }
    Dict* getDict() override { return str_->getDict(); }
    Object* getDictObject() override { return str_->getDictObject(); }

private:
    static constexpr std::size_t chunk = 4096;

    bool fill() {
        while (next_ >= ready_) {
            if (ended_ || budget_.exceeded()) return false;
            // What was handed out goes; what is held moves to the front.
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(next_));
            scanner_.shift(next_);
            next_ = 0;
            const std::size_t from = buffer_.size();
            buffer_.resize(from + chunk);
            const int read = str_->doGetChars(static_cast<int>(chunk), buffer_.data() + from);
            buffer_.resize(from + static_cast<std::size_t>(std::max(read, 0)));
            if (read <= 0) {
                ended_ = true;
                ready_ = buffer_.size();
                continue;
            }
            if (!budget_.take_bytes(static_cast<std::uint64_t>(read))) return false;
            if (!scanner_.scan(buffer_.data(), from, buffer_.size(), budget_)) {
                // The image never reaches the interpreter: the stream ends where it starts.
                ready_ = scanner_.image_start();
                ended_ = true;
                continue;
            }
            std::size_t held = scanner_.held_from();
            if (held != InlineImageScanner::none && buffer_.size() - held > InlineImageScanner::longest_dictionary) {
                scanner_.give_up_dictionary();
                held = InlineImageScanner::none;
            }
            ready_ = held == InlineImageScanner::none ? buffer_.size() : held;
        }
        return true;
    }

    Object stream_;  // keeps the wrapped stream alive
    Stream* str_;
    Budget& budget_;
    std::vector<unsigned char> buffer_;
    std::size_t next_ = 0;
    std::size_t ready_ = 0;
    bool ended_ = false;
    InlineImageScanner scanner_;
};

Object budgeted(Object stream, Budget& budget) {
    return Object(static_cast<Stream*>(new BudgetedStream(std::move(stream), budget)));
}

// Page contents, one stream or an array of them, with every stream read through the budget;
// anything else is kept for the interpreter to refuse as it would.
Object budgeted_contents(Object contents, XRef* xref, Budget& budget) {
    if (contents.isStream()) return budgeted(std::move(contents), budget);
    if (!contents.isArray()) return contents;
    auto* streams = new Array(xref);
    Object array(streams);
    for (int i = 0; i < contents.arrayGetLength(); ++i) {
        Object element = contents.arrayGet(i);
        streams->add(element.isStream() ? budgeted(std::move(element), budget) : std::move(element));
    }
    return array;
}

// What building a font costs the interpreter in its character maps (ToUnicode and an embedded
// CMap encoding): it fills every code of a range one by one, and reads the whole stream.
struct CMapCost {
    std::uint64_t bytes = 0;
    std::uint64_t codes = 0;
};

// Counts the codes of a CMap's ranges and single entries without keeping them. The ranges of
// one map cover at most 16-bit codes in the interpreter, which caps what a single range costs.
class CMapCounter {
public:
    void feed(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) step(data[i]);
    }
    std::uint64_t codes() const { return codes_; }

private:
    enum class Block { none, ranges, singles };
    enum class Expect { low, high, target };

    void step(unsigned char c) {
        if (in_hex_) {
            if (c == '>') {
                in_hex_ = false;
                hex_done();
            } else if (std::isxdigit(c) && hex_digits_ < 8) {
                hex_value_ = hex_value_ * 16 + static_cast<std::uint32_t>(std::isdigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
                ++hex_digits_;
            }
            return;
        }
        if (c == '<') {
            word_done();
            in_hex_ = true;
            hex_value_ = 0;
            hex_digits_ = 0;
        } else if (c == '[') {
            word_done();
            ++depth_;
        } else if (c == ']') {
            word_done();
            if (depth_ > 0 && --depth_ == 0 && expect_ == Expect::target) expect_ = Expect::low;
        } else if (std::isspace(c) || c == '/' || c == '(' || c == ')' || c == '>') {
            word_done();
        } else if (word_.size() < 24) {
            word_ += static_cast<char>(c);
        }
    }

    void word_done() {
        if (word_.empty()) return;
        if (word_ == "begincodespacerange") {
            block_ = Block::none;  // the codes a map may use, not codes it maps
        } else if (word_.starts_with("begin") && word_.ends_with("range")) {
            block_ = Block::ranges;
            expect_ = Expect::low;
        } else if (word_.starts_with("begin") && word_.ends_with("char")) {
            block_ = Block::singles;
        } else if (word_.starts_with("end")) {
            block_ = Block::none;
        } else if (block_ == Block::ranges && depth_ == 0 && expect_ == Expect::target) {
            expect_ = Expect::low;  // a CID or a name
        }
        word_.clear();
    }

    void hex_done() {
        if (depth_ > 0) return;
        if (block_ == Block::singles) {
            ++codes_;
        } else if (block_ == Block::ranges) {
            switch (expect_) {
                case Expect::low:
                    low_ = hex_value_;
                    expect_ = Expect::high;
                    break;
                case Expect::high:
                    if (hex_value_ >= low_) codes_ += std::min<std::uint64_t>(hex_value_ - low_, 0xffff) + 1;
                    expect_ = Expect::target;
                    break;
                case Expect::target: expect_ = Expect::low; break;
            }
        }
    }

    Block block_ = Block::none;
    Expect expect_ = Expect::low;
    bool in_hex_ = false;
    std::uint32_t hex_value_ = 0;
    int hex_digits_ = 0;
    std::uint32_t low_ = 0;
    int depth_ = 0;
    std::string word_;
    std::uint64_t codes_ = 0;
};

// The cost of the character maps of every font a resource dictionary names, each map read once
// per document however many fonts and pages use it. A map whose stream alone would spend the
// page's budget is read no further than that.
class FontCosts {
public:
    FontCosts(XRef* xref, std::uint64_t most_bytes) : xref_(xref), most_bytes_(most_bytes) {}

    // Takes from `budget` what building the fonts of `resources` costs; false once it is spent.
    bool charge(Dict* resources, Budget& budget) {
        if (!resources) return true;
        Object fonts = resources->lookup("Font");
        if (!fonts.isDict()) return true;
        for (int i = 0; i < fonts.dictGetLength() && !budget.exceeded(); ++i) {
            Object font = fonts.dictGetVal(i);
            if (!font.isDict()) continue;
            for (const char* key : {"ToUnicode", "Encoding"}) {
                const Object& entry = font.dictLookupNF(key);
                if (!entry.isRef()) continue;
                const CMapCost cost = cost_of(entry.getRef());
                if (!budget.take_bytes(cost.bytes) || !budget.take_cmap_codes(cost.codes)) return false;
            }
        }
        return !budget.exceeded();
    }

private:
    CMapCost cost_of(Ref ref) {
        auto [slot, fresh] = costs_.try_emplace(ref);
        if (!fresh) return slot->second;
        Object stream = xref_->fetch(ref);
        if (!stream.isStream()) return {};
        CMapCounter counter;
        CMapCost& cost = slot->second;
        stream.streamReset();
        unsigned char buffer[4096];
        while (cost.bytes < most_bytes_) {
            const int read = stream.getStream()->doGetChars(static_cast<int>(sizeof buffer), buffer);
            if (read <= 0) break;
            counter.feed(buffer, static_cast<std::size_t>(read));
            cost.bytes += static_cast<std::uint64_t>(read);
        }
        stream.streamClose();
        cost.codes = counter.codes();
        return cost;
    }

    XRef* xref_;
    std::uint64_t most_bytes_;
    std::map<Ref, CMapCost> costs_;
};

// The text output device in content order, writing no file. While a page drawer looks for
// marked content a page left open, the ends it meets are noted and kept from the text.
class PageTextDevice : public TextOutputDev {
public:
    PageTextDevice(Budget& budget, FontCosts& fonts, Catalog* catalog)
        : TextOutputDev(nullptr, false, 0, true, false), budget_(budget), fonts_(fonts), catalog_(catalog) {}

    // The interpreter that draws the page, which forms are drawn with.
    void set_interpreter(Gfx* gfx) { gfx_ = gfx; }

    // Every form a page draws comes to drawForm, so that it is counted and its content read
    // through the budget.
    bool useDrawForm() override { return gfx_ != nullptr; }
    void drawForm(Ref id) override;

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double origin_x, double origin_y,
                  CharCode code, int bytes, const Unicode* u, int u_length) override {
        if (budget_.take_char()) TextOutputDev::drawChar(state, x, y, dx, dy, origin_x, origin_y, code, bytes, u, u_length);
    }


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
    Budget& budget_;
    FontCosts& fonts_;
    Catalog* catalog_;
    Gfx* gfx_ = nullptr;
    int form_depth_ = 0;
};

// As the interpreter draws a form itself, with its content read through the budget and its
// fonts' maps charged before the interpreter builds them. A form hidden by optional content
// shows no text, so it is passed over.
void PageTextDevice::drawForm(Ref id) {
    // The interpreter's own bound on forms inside forms.
    if (form_depth_ > 100 || !budget_.take_form()) return;
    Object form = gfx_->getXRef()->fetch(id);
    if (!form.isStream()) return;
    Dict* dict = form.streamGetDict();
    if (OCGs* layers = catalog_ ? catalog_->getOptContentConfig() : nullptr) {
        const Object& layer = dict->lookupNF("OC");
        if (!layers->optContentIsVisible(&layer)) return;
    }
    double bbox[4];
    Object box = dict->lookup("BBox");
    if (!box.isArray()) return;
    for (int i = 0; i < 4; ++i) {
        Object value = box.arrayGet(i);
        if (!value.isNum()) return;
        bbox[i] = value.getNum();
    }
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    Object given = dict->lookup("Matrix");
    if (given.isArray()) {
        for (int i = 0; i < 6; ++i) {
            Object value = given.arrayGet(i);
            matrix[i] = value.isNum() ? value.getNum() : 0;
        }
    }
    Object resources = dict->lookup("Resources");
    Dict* resource_dict = resources.isDict() ? resources.getDict() : nullptr;
    if (!fonts_.charge(resource_dict, budget_)) return;
    bool group = false, isolated = false, knockout = false;
    Object attributes = dict->lookup("Group");
    if (attributes.isDict()) {
        Object kind = attributes.dictLookup("S");
        if (kind.isName("Transparency")) {
            group = true;
            Object value = attributes.dictLookup("I");
            isolated = value.isBool() && value.getBool();
            value = attributes.dictLookup("K");
            knockout = value.isBool() && value.getBool();
        }
    }
    Object content = budgeted(std::move(form), budget_);
    ++form_depth_;
    gfx_->drawForm(&content, resource_dict, matrix, bbox, group, false, nullptr, isolated, knockout);
    --form_depth_;
}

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
    PageDrawer(PageTextDevice& device, Budget& budget, FontCosts& fonts)
        : device_(device), budget_(budget), fonts_(fonts) {}

    void draw(Page& page) {
        if (gfx_ && draws_like_last(page) && !device_.holds_marked_content(*gfx_)) {
            // What making an interpreter tells the device, on the initial state, which no page
            // changed: every page is drawn on a copy of it.
            GfxState* state = gfx_->getState();
            device_.startPage(page.getNum(), state, gfx_->getXRef());
            device_.setDefaultCTM(state->getCTM());
            device_.updateAll(state);
        } else {
            device_.set_interpreter(nullptr);
            gfx_.reset();
            // The interpreter builds the page's fonts as it is made.
            if (!fonts_.charge(page.getResourceDict(), budget_)) return;
            gfx_.reset(page.createGfx(&device_, 72, 72, 0, false, false, -1, -1, -1, -1, false, &Budget::abort_check,
                                      &budget_));
            device_.set_interpreter(gfx_.get());
        }
        last_ = &page;
        Object contents = budgeted_contents(page.getContents(), gfx_->getXRef(), budget_);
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
    Budget& budget_;
    FontCosts& fonts_;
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
        const auto file_bytes = static_cast<std::size_t>(std::max<Goffset>(document_->file->size(), 0));
        Budget budget(file_bytes);
        FontCosts fonts(pdf.getXRef(), limits::page_content_budget(file_bytes) + std::uint64_t{1});
        // Raw order: the words as the content streams show them; nothing is written to a file.
        PageTextDevice device(budget, fonts, pdf.getCatalog());
        if (!device.isOk()) return std::unexpected(std::string("PDF error: the text output could not be set up"));
        PageDrawer drawer(device, budget, fonts);
        HeapTopReserve reserve;
        PlacedWord word;
        const int pages = pdf.getNumPages();
        for (int number = 1; number <= pages; ++number) {
            // A page the tree lists but that cannot be read shows nothing.
            Page* page = pdf.getPage(number);
            if (!page) continue;
            budget.start_page(number);
            drawer.draw(*page);
            if (budget.exceeded()) return std::unexpected("PDF error: " + *budget.reason());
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
