#include "pdf/creator.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>
#include <variant>

#include "formats/pictures.hpp"
#include "formats/zip_reader.hpp"
#include "platform/files.hpp"

namespace trovik::pdf {

namespace {

constexpr double text_left = 50;
constexpr double text_top = 800;
constexpr double line_step = 14;
constexpr double text_bottom = 50;
constexpr std::size_t max_line_bytes = 90;
constexpr std::string_view text_page_start = "BT /F1 12 Tf ";

Object a4_media_box() { return Object(Array{Object(0), Object(0), Object(595), Object(842)}); }

// Shortest text that reads back as the same value, never with an exponent.
template <class Float>
std::string shortest_decimal(Float value) {
    char buffer[128];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

bool is_valid_utf8(std::string_view bytes) { return platform::lossy_utf8(bytes) == bytes; }

// Byte length of the White_Space character at `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned first = byte(0);
    if ((first >= 0x09 && first <= 0x0D) || first == 0x20) return 1;
    if (first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // NEL, no-break space
    if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;    // ogham space mark
    if (first == 0xE2 && byte(1) == 0x80) {
        const unsigned third = byte(2);
        // En quad to hair space, line and paragraph separators, narrow no-break space.
        if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF) return 3;
    }
    if (first == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // medium mathematical space
    if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // ideographic space
    return 0;
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    std::size_t word_start = std::string_view::npos;
    while (at < line.size()) {
        if (const std::size_t space = white_space_at(line, at); space > 0) {
            if (word_start != std::string_view::npos) words.push_back(line.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
            at += space;
        } else {
            if (word_start == std::string_view::npos) word_start = at;
            ++at;
        }
    }
    if (word_start != std::string_view::npos) words.push_back(line.substr(word_start));
    return words;
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

// The page being filled and the pages closed so far.
class TextLayout {
public:
    explicit TextLayout(Document& document) : document_(document) { start_page(); }

    std::expected<void, std::string> blank_line() {
        if (!first_line_) content_ += "0 -14 Td () Tj ";
        return next_line();
    }

    std::expected<void, std::string> place_line(std::string_view line) {
        const std::string escaped = escape_text(line);
        if (first_line_) {
            content_ += fmt::format("{} {} Td ({}) Tj ", shortest_decimal(text_left), shortest_decimal(y_), escaped);
            first_line_ = false;
        } else {
            content_ += fmt::format("0 -14 Td ({}) Tj ", escaped);
        }
        return next_line();
    }

    // A page that holds no placed line at the end is not made.
    std::expected<std::vector<ObjectId>, std::string> finish() {
        if (!first_line_) {
            if (auto closed = close_page(); !closed) return std::unexpected(closed.error());
        }
        return std::move(pages_);
    }

private:
    std::expected<void, std::string> next_line() {
        y_ -= line_step;
        if (y_ < text_bottom) {
            if (auto closed = close_page(); !closed) return closed;
            start_page();
        }
        return {};
    }

    std::expected<void, std::string> close_page() {
        content_ += "ET";
        auto page = add_text_page(document_, std::move(content_));
        if (!page) return std::unexpected(page.error());
        pages_.push_back(*page);
        return {};
    }

    void start_page() {
        content_ = text_page_start;
        y_ = text_top;
        first_line_ = true;
    }

    Document& document_;
    std::string content_;
    double y_ = text_top;
    bool first_line_ = true;
    std::vector<ObjectId> pages_;
};

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The lower-cased extension when it is text. Only ASCII letters are lowered: the one non-ASCII
// letter whose lower case is ASCII (the Kelvin sign) lowers to no letter of a known extension.
std::optional<std::string> lower_extension_text(const std::filesystem::path& path) {
    auto extension = file_extension(path);
    if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
    return lower_ascii(std::move(*extension));
}

std::expected<std::string, std::string> read_utf8_text(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return std::unexpected(fmt::format("Cannot read {}: {}", platform::display_path(path), bytes.error()));
    if (!is_valid_utf8(*bytes)) {
        return std::unexpected(fmt::format("{} is not valid UTF-8 text", platform::display_path(path)));
    }
    return std::move(*bytes);
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement) {
    // Latin-1 makes every byte a character: the patterns are ASCII, so valid UTF-8 is treated
    // the same, and stray bytes cannot stop a match.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    const RE2 expression(pattern, options);
    std::string out(text);
    RE2::GlobalReplace(&out, expression, replacement);
    return out;
}

Object image_dictionary_and_data(formats::Picture picture) {
    const auto size = std::visit([](const auto& p) { return std::pair{p.width, p.height}; }, picture);
    Dictionary dict{
        {"Type", Object::name("XObject")},
        {"Subtype", Object::name("Image")},
        {"Width", Object(size.first)},
        {"Height", Object(size.second)},
        {"BitsPerComponent", Object(8)},
    };
    if (auto* jpeg = std::get_if<formats::JpegPicture>(&picture)) {
        switch (jpeg->colour) {
            case formats::JpegColour::Grey: dict.set("ColorSpace", Object::name("DeviceGray")); break;
            case formats::JpegColour::Rgb: dict.set("ColorSpace", Object::name("DeviceRGB")); break;
            case formats::JpegColour::Cmyk: dict.set("ColorSpace", Object::name("DeviceCMYK")); break;
        }
        dict.set("Filter", Object::name("DCTDecode"));
        if (jpeg->inverted_cmyk) {
            Array decode;
            for (int k = 0; k < 4; ++k) {
                decode.emplace_back(1);
                decode.emplace_back(0);
            }
            dict.set("Decode", Object(std::move(decode)));
        }
        return Document::make_stream(std::move(dict), std::move(jpeg->bytes));
    }
    dict.set("ColorSpace", Object::name("DeviceRGB"));
    return Document::make_stream(std::move(dict), std::move(std::get<formats::RgbPicture>(picture).samples));
}

// Text that contributes pages; a message stops the run.
std::expected<void, std::string> append_text_pages(Document& document, std::string_view text,
                                                   std::vector<ObjectId>& pages) {
    auto made = add_text_pages(document, text);
    if (!made) return std::unexpected(made.error());
    pages.insert(pages.end(), made->begin(), made->end());
    return {};
}

}  // namespace

std::optional<std::string> file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<InputKind> input_kind(const std::filesystem::path& path) {
    const auto extension = lower_extension_text(path);
    if (!extension) return std::nullopt;
    if (formats::picture_type_for_extension(*extension)) return InputKind::Image;
    if (*extension == "txt") return InputKind::PlainText;
    if (*extension == "rtf") return InputKind::Rtf;
    if (*extension == "msg") return InputKind::Msg;
    if (*extension == "odt" || *extension == "odf") return InputKind::Odt;
    return std::nullopt;
}

std::expected<std::vector<ObjectId>, std::string> add_text_pages(Document& document, std::string_view text) {
    TextLayout layout(document);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) {
            if (auto placed = layout.blank_line(); !placed) return std::unexpected(placed.error());
            continue;
        }
        std::string current;
        for (std::string_view word : words) {
            if (!current.empty() && current.size() + 1 + word.size() > max_line_bytes) {
                if (auto placed = layout.place_line(current); !placed) return std::unexpected(placed.error());
                current.clear();
            }
            if (!current.empty()) current += ' ';
            current += word;
        }
        if (auto placed = layout.place_line(current); !placed) return std::unexpected(placed.error());
    }
    return layout.finish();
}

std::expected<ObjectId, std::string> add_text_page(Document& document, std::string content) {
    const ObjectId contents = document.store_next(Document::make_stream(Dictionary{}, std::move(content)));
    Dictionary font{
        {"Type", Object::name("Font")},
        {"Subtype", Object::name("Type1")},
        {"BaseFont", Object::name("Helvetica")},
    };
    Dictionary page{
        {"Type", Object::name("Page")},
        {"MediaBox", a4_media_box()},
        {"Contents", Object::reference(contents)},
        {"Resources", Object(Dictionary{{"Font", Object(Dictionary{{"F1", Object(std::move(font))}})}})},
    };
    return document.store_next(Object(std::move(page)));
}

std::string strip_xml_tags(std::string_view text) { return replace_all(text, R"(<[^>]*>)", " "); }

std::string strip_rtf_controls(std::string_view text) { return replace_all(text, R"((\\[a-z0-9]+)|([\{\}]))", ""); }

std::string msg_placeholder(const std::filesystem::path& path) {
    return fmt::format("MSG parsing pending (library issue). File: {}", platform::display_path(path));
}

std::string picture_placement(std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float scale = std::min(595.0f / w, 842.0f / h) * 0.9f;
    const float drawn_width = w * scale;
    const float drawn_height = h * scale;
    const float x = (595.0f - drawn_width) * 0.5f;
    const float y = (842.0f - drawn_height) * 0.5f;
    return fmt::format("q {} 0 0 {} {} {} cm /Im1 Do Q", shortest_decimal(drawn_width), shortest_decimal(drawn_height),
                       shortest_decimal(x), shortest_decimal(y));
}

std::expected<ObjectId, std::string> add_image_page(Document& document, const std::filesystem::path& path) {
    const auto extension = file_extension(path);
    const auto type =
        formats::picture_type_for_extension(extension ? lower_ascii(platform::lossy_utf8(*extension)) : std::string());
    if (!type) return std::unexpected(fmt::format("{} is not a picture file", platform::display_path(path)));
    auto picture = formats::decode_picture(path, *type);
    if (!picture) return std::unexpected(picture.error());

    const auto size = std::visit([](const auto& p) { return std::pair{p.width, p.height}; }, *picture);
    const ObjectId image = document.store_next(image_dictionary_and_data(std::move(*picture)));
    const ObjectId contents =
        document.store_next(Document::make_stream(Dictionary{}, picture_placement(size.first, size.second)));
    Dictionary page{
        {"Type", Object::name("Page")},
        {"MediaBox", a4_media_box()},
        {"Contents", Object::reference(contents)},
        {"Resources", Object(Dictionary{{"XObject", Object(Dictionary{{"Im1", Object::reference(image)}})}})},
    };
    return document.store_next(Object(std::move(page)));
}

OperationResult create_pdf(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output) {
    // The new document never takes the place of a file it is made from.
    for (const std::filesystem::path& path : inputs) {
        if (platform::same_file(path, output)) {
            return std::unexpected(fmt::format("The output file is one of the inputs: {}", platform::display_path(path)));
        }
    }
    Document document = Document::create("1.4");
    const ObjectId root{document.max_object_number() + 1, 0};
    const ObjectId catalog{document.max_object_number() + 2, 0};
    document.set_max_object_number(catalog.number);

    std::vector<ObjectId> pages;
    for (const std::filesystem::path& path : inputs) {
        const auto kind = input_kind(path);
        if (!kind) continue;
        switch (*kind) {
            case InputKind::Image: {
                auto page = add_image_page(document, path);
                if (!page) return std::unexpected(page.error());
                pages.push_back(*page);
                break;
            }
            case InputKind::PlainText: {
                auto text = read_utf8_text(path);
                if (!text) return std::unexpected(text.error());
                if (auto added = append_text_pages(document, *text, pages); !added) return added;
                break;
            }
            case InputKind::Rtf: {
                // An unreadable RTF file counts as an empty one.
                auto text = read_utf8_text(path);
                const std::string cleaned = strip_rtf_controls(text ? *text : std::string());
                if (auto added = append_text_pages(document, cleaned, pages); !added) return added;
                break;
            }
            case InputKind::Msg: {
                if (auto added = append_text_pages(document, msg_placeholder(path), pages); !added) return added;
                break;
            }
            case InputKind::Odt: {
                // A file that is no readable document of this kind is passed over.
                auto content = formats::read_zip_member(path, "content.xml");
                if (!content || !is_valid_utf8(*content)) break;
                if (auto added = append_text_pages(document, strip_xml_tags(*content), pages); !added) return added;
                break;
            }
        }
    }

    Array kids;
    kids.reserve(pages.size());
    for (ObjectId page : pages) {
        if (Object* object = document.get_mut(page); object != nullptr && object->as_dictionary() != nullptr) {
            object->as_dictionary()->set("Parent", Object::reference(root));
        }
        kids.push_back(Object::reference(page));
    }
    document.store(root, Object(Dictionary{
                             {"Type", Object::name("Pages")},
                             {"Count", Object(pages.size())},
                             {"Kids", Object(std::move(kids))},
                         }));
    document.store(catalog, Object(Dictionary{
                                {"Type", Object::name("Catalog")},
                                {"Pages", Object::reference(root)},
                            }));
    document.trailer_mut().set("Root", Object::reference(catalog));
    if (auto saved = document.save(output); !saved) return std::unexpected(saved.error());
    return {};
}

}  // namespace trovik::pdf
