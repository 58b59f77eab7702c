#include "formats/pdf_text.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/files.hpp"

namespace trovik::formats {

namespace {

void keep_last_message(const std::string& message, void* closure) {
    if (closure) *static_cast<std::string*>(closure) = message;
}

// Routes the extractor's diagnostics into `sink` while alive, and silences them afterwards.
class MessageCapture {
public:
    explicit MessageCapture(std::string* sink) { poppler::set_debug_error_function(&keep_last_message, sink); }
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
        }
        platform::append_utf8(out, c);  // an unpaired surrogate becomes U+FFFD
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

// Appends words one at a time, keeping only the one before.
class Layout {
public:
    void add(PlacedWord word) {
        if (previous_) {
            std::string separator = separator_between(*previous_, word);
            if (word.page != previous_->page && separator.find('\n') == std::string::npos) separator = "\n";
            out_ += separator;
        }
        out_ += word.text;
        previous_ = std::move(word);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    std::optional<PlacedWord> previous_;
};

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
    std::string last_message;
    Layout layout;
    {
        MessageCapture capture(&last_message);
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
        if (!document) {
            return std::unexpected("PDF error: " + (last_message.empty() ? std::string("the file is not a readable PDF")
                                                                        : platform::lossy_utf8(last_message)));
        }
        // Asking a locked document for its pages crashes the extractor.
        if (document->is_locked()) {
            return std::unexpected(std::string("PDF error: the document is encrypted and needs a password"));
        }
        int pages = document->pages();
        for (int index = 0; index < pages; ++index) {
            std::unique_ptr<poppler::page> page(document->create_page(index));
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
    return layout.take();
}

}  // namespace trovik::formats
