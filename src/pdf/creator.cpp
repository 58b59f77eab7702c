/*
 * Builds a new A4 PDF from pictures and text-like files. create_pdf runs create_unguarded under an
 * allocation-failure guard. create_unguarded refuses an output that is one of the inputs, reserves
 * object numbers for the page tree root and the catalog, then classifies each input by its
 * extension. A picture becomes one page through add_image_page. Plain, RTF, OpenDocument and MSG
 * inputs become text, laid out by add_text_pages under one byte budget shared by the whole run.
 * Inputs that give no page are collected with a reason; once every page exists, each gets its
 * Parent, the root, catalog and trailer Root are stored and the file is saved.
 */
#include "pdf/creator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>
#include <variant>

#include "formats/limits.hpp"
#include "formats/odf_text.hpp"
#include "formats/pictures.hpp"
#include "formats/rtf_text.hpp"
#include "formats/zip_reader.hpp"
#include "pdf/memory_guard.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::pdf {

namespace {

// The size of every page made here: A4 portrait in points, the same 595 by 842 that
// picture_placement centres within.
Object a4_media_box() { return Object(Array{Object(0), Object(0), Object(595), Object(842)}); }

// Shortest text that reads back as the same value, never with an exponent.
template <class Float>
std::string shortest_decimal(Float value) {
    char buffer[128];
    // Without a precision argument, fixed to_chars prints the fewest digits that read back as the
    // same value; the largest float needs about 40 characters in this form, well within the
    // buffer.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // A conversion that fails, as one too long for the buffer would, is written as 0, so the
    // content stream still holds a number.
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

// The lower-cased extension when it is text. Only ASCII letters are lowered: the one non-ASCII
// letter whose lower case is ASCII (the Kelvin sign) lowers to no letter of a known extension.
std::optional<std::string> lower_extension_text(const std::filesystem::path& path) {
    auto extension = file_extension(path);
    if (!extension || !text::is_valid_utf8(*extension)) return std::nullopt;
    return text::lower_ascii(*extension);
}

// The bytes of a text-like input, refused unread past the size limit.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(fmt::format("Cannot read {}: {}", platform::display_path(path), file.error()));
    // Checked on the open file's size before any byte is read, so a file over the limit never
    // takes memory; the shift by 20 shows the limit in whole MiB.
    if (file->size() > formats::limits::max_text_file_bytes) {
        return std::unexpected(fmt::format("{} is larger than {} MiB, the most a text file may have",
                                           platform::display_path(path), formats::limits::max_text_file_bytes >> 20));
    }
    auto bytes = file->read_all();
    if (!bytes) return std::unexpected(fmt::format("Cannot read {}: {}", platform::display_path(path), bytes.error()));
    return std::move(*bytes);
}

// The image XObject; the opacity of a picture with transparency comes back in `mask`.
Object image_dictionary_and_data(formats::Picture picture, std::optional<Object>& mask) {
    const auto size = std::visit([](const auto& p) { return std::pair{p.width, p.height}; }, picture);
    Dictionary dict{
        {"Type", Object::name("XObject")},
        {"Subtype", Object::name("Image")},
        {"Width", Object(size.first)},
        {"Height", Object(size.second)},
        {"BitsPerComponent", Object(8)},
    };
    // A JPEG is embedded as its file bytes and decoded by the reader through DCTDecode, so only
    // its colour space and inversion need describing.
    if (auto* jpeg = std::get_if<formats::JpegPicture>(&picture)) {
        switch (jpeg->colour) {
            case formats::JpegColour::Grey: dict.set("ColorSpace", Object::name("DeviceGray")); break;
            case formats::JpegColour::Rgb: dict.set("ColorSpace", Object::name("DeviceRGB")); break;
            case formats::JpegColour::Cmyk: dict.set("ColorSpace", Object::name("DeviceCMYK")); break;
        }
        dict.set("Filter", Object::name("DCTDecode"));
        // A Decode pair of 1 and 0 for each of the four channels maps every sample v to 1 − v,
        // undoing the inversion the picture reports.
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
    auto& flate = std::get<formats::FlatePicture>(picture);
    dict.set("BitsPerComponent", Object(flate.bits_per_component));
    const Object device = Object::name(flate.components == 1 ? "DeviceGray" : "DeviceRGB");
    // With a palette the samples are indexes into RGB triples. The highest index is the triple
    // count minus one, so a 768-byte palette of 256 colours gives 255, and the grey or RGB choice
    // held in device goes unused.
    if (!flate.palette.empty()) {
        dict.set("ColorSpace", Object(Array{Object::name("Indexed"), Object::name("DeviceRGB"),
                                            Object(flate.palette.size() / 3 - 1), Object::string(flate.palette)}));
    } else {
        dict.set("ColorSpace", device);
    }
    dict.set("Filter", Object::name("FlateDecode"));
    // Predictor 15 tells the reader that each row begins with its own PNG filter byte. Colors,
    // BitsPerComponent and Columns give the row length: 3 colours of 8 bits over 100 columns make
    // 300 bytes a row.
    if (flate.png_predictors) {
        dict.set("DecodeParms", Object(Dictionary{{"Predictor", Object(15)},
                                                  {"Colors", Object(flate.components)},
                                                  {"BitsPerComponent", Object(flate.bits_per_component)},
                                                  {"Columns", Object(flate.width)}}));
    }
    // The alpha channel becomes a separate 8-bit grey image of the same size, handed back through
    // mask; the caller stores it and links it as the SMask.
    if (!flate.alpha.empty()) {
        mask = Document::make_stream(Dictionary{{"Type", Object::name("XObject")},
                                                {"Subtype", Object::name("Image")},
                                                {"Width", Object(flate.width)},
                                                {"Height", Object(flate.height)},
                                                {"BitsPerComponent", Object(8)},
                                                {"ColorSpace", Object::name("DeviceGray")},
                                                {"Filter", Object::name("FlateDecode")}},
                                     std::move(flate.alpha));
    }
    return Document::make_stream(std::move(dict), std::move(flate.samples));
}

// Text that contributes pages; a message stops the run. `laid_out` counts the text of the run
// so far, which the budget of one document bounds.
std::expected<void, std::string> append_text_pages(Document& document, const std::filesystem::path& path,
                                                   std::string_view text, std::vector<ObjectId>& pages,
                                                   std::uint64_t& laid_out) {
    // Written as a subtraction so that laid_out plus the text's size cannot overflow; laid_out
    // never passes the limit because it only grows by texts that fit. With a limit of 100 bytes
    // and 90 used, an 11-byte text is refused and a 10-byte one fits.
    if (text.size() > formats::limits::max_text_per_document_bytes - laid_out) {
        return std::unexpected(
            fmt::format("Cannot make the pages of {}: with it the texts of the inputs pass {} MiB, the most one new "
                        "PDF may hold",
                        platform::display_path(path), formats::limits::max_text_per_document_bytes >> 20));
    }
    laid_out += text.size();
    auto made = add_text_pages(document, text);
    if (!made) return std::unexpected(fmt::format("Cannot make the pages of {}: {}", platform::display_path(path), made.error()));
    // The text's pages follow those of the earlier inputs, in order.
    pages.insert(pages.end(), made->begin(), made->end());
    return {};
}

}  // namespace

std::optional<std::string> file_extension(const std::filesystem::path& path) {
    const std::string name = platform::path_text(path.filename());
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or whose only dot is its first byte, has no extension.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    // Everything after the last dot: "a.tar.gz" gives "gz".
    return name.substr(dot + 1);
}

std::optional<InputKind> input_kind(const std::filesystem::path& path) {
    const auto extension = lower_extension_text(path);
    if (!extension) return std::nullopt;
    // Picture extensions are tested first, through the formats layer, then the fixed text kinds.
    if (formats::picture_type_for_extension(*extension)) return InputKind::Image;
    if (*extension == "txt") return InputKind::PlainText;
    if (*extension == "rtf") return InputKind::Rtf;
    if (*extension == "msg") return InputKind::Msg;
    if (*extension == "odt" || *extension == "odf") return InputKind::Odt;
    return std::nullopt;
}

std::string msg_placeholder(const std::filesystem::path& path) {
    // This line is laid out like any other text, so each MSG input yields a page showing it with
    // the file's path.
    return fmt::format("MSG parsing pending (library issue). File: {}", platform::display_path(path));
}

std::string picture_placement(std::uint32_t width, std::uint32_t height) { return picture_placement(width, height, 1); }

std::string picture_placement(std::uint32_t width, std::uint32_t height, int orientation) {
    // A value outside the EXIF range is drawn upright rather than refused.
    if (orientation < 1 || orientation > 8) orientation = 1;
    // Orientations 5 to 8 turn the picture a quarter: it is placed by its turned size.
    const bool turned = orientation >= 5;
    const auto w = static_cast<float>(turned ? height : width);
    const auto h = static_cast<float>(turned ? width : height);
    // The tighter of the two fits bounds the picture, and 10 % is left as margin. For a 1000 × 500
    // picture, 595/1000 = 0.595 against 842/500 = 1.684, so the scale is about 0.5355 and the
    // drawing about 535.5 × 267.75.
    const float scale = std::min(595.0f / w, 842.0f / h) * 0.9f;
    const float drawn_width = w * scale;
    const float drawn_height = h * scale;
    // Centred: that picture sits about 29.75 from the left and 287.1 from the bottom, and equal
    // margins make the vertical offset the same from top or bottom.
    const float x = (595.0f - drawn_width) * 0.5f;
    const float y = (842.0f - drawn_height) * 0.5f;
    // Where the stored picture's axes (u to the right, v up) land on the shown one, as
    // X = xu u + xv v + x0 from the left and Y = yu u + yv v + y0 from the top, in the order of
    // the EXIF values.
    struct Axes {
        float xu, xv, x0, yu, yv, y0;
    };
    // Orientation 6, a quarter turn, is {0, 1, 0, 1, 0, 0}: the stored u axis runs down the shown
    // picture and v to the right.
    static constexpr Axes axes[8] = {
        {1, 0, 0, 0, -1, 1}, {-1, 0, 1, 0, -1, 1}, {-1, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 1, 0},
        {0, -1, 1, 1, 0, 0}, {0, 1, 0, 1, 0, 0},   {0, 1, 0, -1, 0, 1}, {0, -1, 1, -1, 0, 1},
    };
    const Axes& a = axes[orientation - 1];
    // + 0.0f turns a negative zero into zero.
    const float m[6] = {drawn_width * a.xu + 0.0f,  -drawn_height * a.yu + 0.0f, drawn_width * a.xv + 0.0f,
                        -drawn_height * a.yv + 0.0f, x + drawn_width * a.x0,      y + drawn_height * (1 - a.y0)};
    // The matrix maps the image's unit square onto the page. Orientation 1 gives drawn width, 0,
    // 0, drawn height, x, y; orientation 6 gives 0, −height, width, 0, x, y + height. Im1 is the
    // name add_image_page gives the image in the page's resources.
    return fmt::format("q {} {} {} {} {} {} cm /Im1 Do Q", shortest_decimal(m[0]), shortest_decimal(m[1]),
                       shortest_decimal(m[2]), shortest_decimal(m[3]), shortest_decimal(m[4]), shortest_decimal(m[5]));
}

std::expected<ObjectId, std::string> add_image_page(Document& document, const std::filesystem::path& path) {
    // Unlike input_kind, a non-UTF-8 extension is converted lossily here rather than refused, so
    // the picture type lookup alone decides.
    const auto extension = file_extension(path);
    const auto type =
        formats::picture_type_for_extension(extension ? text::lower_ascii(text::lossy_utf8(*extension)) : std::string());
    if (!type) return std::unexpected(fmt::format("{} is not a picture file", platform::display_path(path)));
    auto picture = formats::decode_picture(path, *type);
    if (!picture) return std::unexpected(picture.error());

    const auto size = std::visit([](const auto& p) { return std::pair{p.width, p.height}; }, *picture);
    const auto* jpeg = std::get_if<formats::JpegPicture>(&*picture);
    const int orientation = jpeg != nullptr ? jpeg->orientation : 1;
    std::optional<Object> mask;
    const ObjectId image = document.store_next(image_dictionary_and_data(std::move(*picture), mask));
    const ObjectId contents = document.store_next(
        Document::make_stream(Dictionary{}, picture_placement(size.first, size.second, orientation)));
    Dictionary page{
        {"Type", Object::name("Page")},
        {"MediaBox", a4_media_box()},
        {"Contents", Object::reference(contents)},
        {"Resources", Object(Dictionary{{"XObject", Object(Dictionary{{"Im1", Object::reference(image)}})}})},
    };
    const ObjectId page_id = document.store_next(Object(std::move(page)));
    // The soft mask follows the page, so an opaque picture keeps its three numbers.
    if (mask) {
        // The mask takes the number after the page; only then is the stored image fetched again
        // and given the SMask reference to it.
        const ObjectId mask_id = document.store_next(std::move(*mask));
        if (Object* stored = document.get_mut(image); stored != nullptr && stored->as_stream() != nullptr) {
            stored->as_stream()->dict.set("SMask", Object::reference(mask_id));
        }
    }
    return page_id;
}

static OperationResult create_unguarded(std::span<const std::filesystem::path> inputs,
                                       const std::filesystem::path& output, std::vector<PassedOver>* passed_over) {
    // The new document never takes the place of a file it is made from.
    for (const std::filesystem::path& path : inputs) {
        if (platform::same_file(path, output)) {
            return std::unexpected(fmt::format("The output file is one of the inputs: {}", platform::display_path(path)));
        }
    }
    Document document = Document::create("1.4");
    // Two numbers are reserved for the Pages root and the catalog before any page is stored,
    // because each page must later name its Parent. Raising the maximum makes store_next hand out
    // numbers after these two.
    const ObjectId root{document.max_object_number() + 1, 0};
    const ObjectId catalog{document.max_object_number() + 2, 0};
    document.set_max_object_number(catalog.number);

    std::vector<ObjectId> pages;
    std::uint64_t laid_out = 0;
    std::vector<PassedOver> skipped;
    const auto pass_over = [&](const std::filesystem::path& path, std::string reason) {
        skipped.push_back({path, std::move(reason)});
    };
    for (const std::filesystem::path& path : inputs) {
        const auto kind = input_kind(path);
        if (!kind) {
            pass_over(path, "not a picture or text file");
            continue;
        }
        const std::size_t pages_before = pages.size();
        switch (*kind) {
            case InputKind::Image: {
                auto page = add_image_page(document, path);
                // A picture that cannot be decoded fails the whole run, unlike an RTF or
                // OpenDocument file that cannot be read.
                if (!page) return std::unexpected(page.error());
                pages.push_back(*page);
                break;
            }
            case InputKind::PlainText: {
                auto text = read_text_file(path);
                if (!text) return std::unexpected(text.error());
                if (!text::is_valid_utf8(*text)) {
                    return std::unexpected(fmt::format("{} is not valid UTF-8 text", platform::display_path(path)));
                }
                if (auto added = append_text_pages(document, path, *text, pages, laid_out); !added) return added;
                break;
            }
            case InputKind::Rtf: {
                auto text = read_text_file(path);
                // An RTF file that cannot be read is passed over; continue skips the no-text check
                // below, so it is listed only once.
                if (!text) {
                    pass_over(path, text.error());
                    continue;
                }
                if (auto added = append_text_pages(document, path, formats::rtf_to_text(*text), pages, laid_out); !added) {
                    return added;
                }
                break;
            }
            case InputKind::Msg: {
                if (auto added = append_text_pages(document, path, msg_placeholder(path), pages, laid_out); !added) return added;
                break;
            }
            case InputKind::Odt: {
                auto content = formats::read_zip_member(path, "content.xml");
                if (!content) {
                    pass_over(path, content.error());
                    continue;
                }
                if (!text::is_valid_utf8(*content)) {
                    pass_over(path, "its content.xml is not UTF-8 text");
                    continue;
                }
                if (auto added = append_text_pages(document, path, formats::odf_to_text(*content), pages, laid_out); !added) {
                    return added;
                }
                break;
            }
        }
        // A text input whose layout placed no line is listed as having no text; an image always
        // adds a page, so it never gets here.
        if (pages.size() == pages_before) pass_over(path, "no text");
    }
    if (pages.empty()) {
        std::string names;
        for (const PassedOver& file : skipped) {
            names += fmt::format("{}{} ({})", names.empty() ? "" : ", ", platform::display_path(file.path), file.reason);
        }
        // With no pages, every input was listed in skipped, so names is empty only when there were
        // no inputs.
        if (names.empty()) return std::unexpected(fmt::format("No page for {}: there are no input files", platform::display_path(output)));
        return std::unexpected(fmt::format("No page for {}: every input was passed over: {}", platform::display_path(output), names));
    }

    Array kids;
    kids.reserve(pages.size());
    for (ObjectId page : pages) {
        // Pages were stored before the root existed, so their Parent is set now; an id that holds
        // no dictionary keeps its place in Kids without one.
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
    if (auto saved = document.save(output); !saved) {
        return std::unexpected(fmt::format("Cannot write {}: {}", platform::display_path(output), saved.error()));
    }
    // The list of passed-over inputs reaches the caller only after the file is written; on any
    // failure it is left untouched.
    if (passed_over != nullptr) *passed_over = std::move(skipped);
    return {};
}

OperationResult create_pdf(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output,
                           std::vector<PassedOver>* passed_over) {
    // create_unguarded runs inside ending_allocation_failure with this message; being static, the
    // string exists before the run starts.
    static const std::string no_memory = "Not enough memory to create the PDF";
    return ending_allocation_failure(no_memory, [&] { return create_unguarded(inputs, output, passed_over); });
}

}  // namespace trovik::pdf
