#include "formats/pdf_text.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.hpp"

namespace trovik::formats {

namespace {

// The extractor's last diagnostic; documents opened on other threads report here too.
struct LastMessage {
    std::mutex mutex;
    std::string text;
};

void keep_last_message(const std::string& message, void* closure) {
    if (closure == nullptr) return;
    auto* sink = static_cast<LastMessage*>(closure);
    std::lock_guard lock(sink->mutex);
    sink->text = message;
}

// Routes the extractor's diagnostics into `sink` while alive, and silences them afterwards.
class MessageCapture {
public:
    explicit MessageCapture(LastMessage* sink) { poppler::set_debug_error_function(&keep_last_message, sink); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    ~MessageCapture() { poppler::set_debug_error_function(&keep_last_message, nullptr); }
};

// The extractor's own conversion opens an iconv descriptor per call, which costs more than
// the rest of the layout together; its text is plain UTF-16.
std::string to_utf8(const poppler::ustring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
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

std::string separator_in_layout(const PlacedWord& previous, const PlacedWord& word) {
    std::string separator = separator_between(previous, word);
    if (word.page != previous.page && separator.find('\n') == std::string::npos) separator = "\n";
    return separator;
}

// Appends words one at a time, keeping only the one before (and the first, so that the layouts
// of consecutive runs of pages can be joined).
class Layout {
public:
    void add(PlacedWord word) {
        if (previous_) {
            out_ += separator_in_layout(*previous_, word);
        } else {
            first_ = word;
        }
        out_ += word.text;
        previous_ = std::move(word);
    }
    // The layout of the pages that follow this one's.
    void append(Layout&& next) {
        if (!next.first_) return;
        if (previous_) {
            out_ += separator_in_layout(*previous_, *next.first_);
            out_ += next.out_;
        } else {
            out_ = std::move(next.out_);
            first_ = std::move(next.first_);
        }
        previous_ = std::move(next.previous_);
        next.out_ = std::string();
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    std::optional<PlacedWord> first_;
    std::optional<PlacedWord> previous_;
};

void lay_out_pages(poppler::document& document, int first, int end, Layout& layout) {
    for (int index = first; index < end; ++index) {
        std::unique_ptr<poppler::page> page(document.create_page(index));
        if (!page) continue;
        for (const auto& box : page->text_list(poppler::page::text_list_include_font)) {
            std::string text = to_utf8(box.text());
            if (text.empty()) continue;
            poppler::rectf bounds = box.bbox();
            double size = box.has_font_info() ? box.get_font_size() : bounds.height();
            layout.add(PlacedWord{std::move(text), bounds.x(), bounds.right(), bounds.bottom(), size, index});
        }
    }
}

// Pages per thread at least: below that, opening another copy of the document costs more
// than it saves.
constexpr int pages_per_thread = 64;
constexpr unsigned max_threads = 4;

}  // namespace

std::string lay_out_words(const std::vector<PlacedWord>& words) {
    Layout layout;
    for (const auto& word : words) layout.add(word);
    return layout.take();
}

std::expected<std::string, std::string> pdf_plain_text(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return std::unexpected("PDF error: " + bytes.error());
    if (bytes->size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(std::string("PDF error: the file is too large"));
    }
    LastMessage last_message;
    Layout layout;
    {
        MessageCapture capture(&last_message);
        auto open = [&] {
            return std::unique_ptr<poppler::document>(
                poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
        };
        std::unique_ptr<poppler::document> document = open();
        if (!document) {
            std::lock_guard lock(last_message.mutex);
            return std::unexpected("PDF error: " + (last_message.text.empty() ? std::string("the file is not a readable PDF")
                                                                             : platform::lossy_utf8(last_message.text)));
        }
        // Asking a locked document for its pages crashes the extractor.
        if (document->is_locked()) {
            return std::unexpected(std::string("PDF error: the document is encrypted and needs a password"));
        }
        const int pages = document->pages();
        // The extractor spends nearly all the time; each thread reads a run of pages through a
        // document of its own (one document is not to be shared between threads), and the runs
        // are joined in order as if laid out in one pass.
        const unsigned threads = std::max(
            1u, std::min({max_threads, std::thread::hardware_concurrency(),
                          static_cast<unsigned>(std::max(1, pages / pages_per_thread))}));
        std::vector<Layout> runs(threads);
        std::vector<char> done(threads, 0);
        auto run_start = [&](unsigned run) {
            return static_cast<int>(static_cast<long long>(pages) * run / threads);
        };
        std::vector<std::thread> workers;
        for (unsigned run = 1; run < threads; ++run) {
            try {
                workers.emplace_back([&, run] {
                    std::unique_ptr<poppler::document> own = open();
                    if (!own || own->is_locked()) return;
                    lay_out_pages(*own, run_start(run), run_start(run + 1), runs[run]);
                    done[run] = 1;
                });
            } catch (const std::system_error&) {
                break;  // no more threads: the first document reads the rest
            }
        }
        lay_out_pages(*document, run_start(0), run_start(1), runs[0]);
        for (auto& worker : workers) worker.join();
        for (unsigned run = 0; run < threads; ++run) {
            // A copy that would not open: its pages through the first document after all.
            if (run > 0 && !done[run]) lay_out_pages(*document, run_start(run), run_start(run + 1), runs[run]);
            layout.append(std::move(runs[run]));
        }
    }
    return layout.take();
}

}  // namespace trovik::formats
