/*
 * Converts a PDF into a plain-text file, a Word document or a spreadsheet. Each conversion first
 * refuses an output that is the source itself. Text streams from PlainTextReader into an
 * OutputFile. Word and Excel use extract_text_items_by_page, whose per-page callback sorts that
 * page's items and groups them into paragraphs or rows by fixed vertical distances. run_conversion
 * dispatches on the format inside guard_conversion, which turns any exception into a prepared
 * message.
 */
#include "pdf/converter.hpp"

#include <charconv>
#include <cmath>
#include <ctime>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "formats/pdf_text.hpp"
#include "formats/xlsx.hpp"
#include "pdf/stable_sort.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::pdf {

namespace {

// Word run sizes count half-points. Sizes that are not above 1, NaN included (the comparison
// fails), give no size, so the run keeps the default. For example, 11.5 gives 23, and 10.3 gives
// 20.6, truncated to 20.
std::optional<std::uint64_t> half_points(float font_size) {
    if (!(font_size > 1.0f)) return std::nullopt;
    float product = font_size * 2.0f;
    // 2^64 is exactly representable as a float; everything from there on saturates.
    if (product >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(product);
}

// The worksheet's column count; indexes 0 to 16383 fit the uint16_t that Workbook takes.
constexpr std::uint32_t sheet_columns = 16384;

// A conversion never writes over the PDF it reads, whatever link or folder spelling leads there.
std::optional<std::string> output_is_source(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (!platform::same_file(source, output)) return std::nullopt;
    return fmt::format("The output file is the source PDF itself: {}", platform::display_path(output));
}

}  // namespace

// Relies on target_formats listing its entries in TargetFormat order.
const TargetFormatInfo& target_format_info(TargetFormat format) {
    return target_formats[static_cast<std::size_t>(format)];
}

namespace {

// The text goes into the temporary file page after page, so that a long document is never
// held whole; the target is replaced only once all of it is written.
OperationResult write_plain_text(formats::PlainTextReader& reader, const std::filesystem::path& output) {
    // The callback stores a write failure separately from returning it, so the message can say the
    // writing failed rather than the extraction.
    auto target = platform::OutputFile::create(output);
    if (!target) return std::unexpected(fmt::format("Error writing text file: {}", target.error()));
    std::optional<std::string> write_error;
    auto read = reader.read([&](std::string_view piece) -> std::expected<void, std::string> {
        auto written = target->write(piece);
        if (!written) write_error = written.error();
        return written;
    });
    // Checked before `read`, because a write failure also stops the reader and would otherwise be
    // reported as an extraction error.
    if (write_error) return std::unexpected(fmt::format("Error writing text file: {}", *write_error));
    if (!read) return std::unexpected(fmt::format("Error extracting text: {}", read.error()));
    auto committed = target->commit();
    if (!committed) return std::unexpected(fmt::format("Error writing text file: {}", committed.error()));
    return {};
}

}  // namespace

OperationResult convert_to_text(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (auto refused = output_is_source(source, output)) return std::unexpected(*refused);
    auto reader = formats::PlainTextReader::open(source);
    if (!reader) return std::unexpected(fmt::format("Error extracting text: {}", reader.error()));
    return write_plain_text(*reader, output);
}

std::optional<double> parse_cell_number(std::string_view text) {
    // Only a piece that is one number as a whole: "Page 3 of 10" or "2023-01-05" stay texts.
    std::string kept(text::trim_ascii_space(text));
    // Only one leading minus is taken; a plus sign or a second minus fails in the loop as an
    // unexpected character.
    std::size_t start = !kept.empty() && kept[0] == '-' ? 1 : 0;
    std::size_t digits = 0, points = 0;
    for (std::size_t i = start; i < kept.size(); ++i) {
        char& c = kept[i];
        // The comma is rewritten in the copy, because from_chars accepts only '.' as the decimal
        // point.
        if (c == ',') c = '.';
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    // A lone "-" has no digits, and "1.2.3" has two points; both stay text.
    if (digits == 0 || points > 1) return std::nullopt;
    // "910,000" or "1.234" may group thousands or mark decimals, depending on who wrote it:
    // either reading gives a value another reader would not, so such a piece stays as shown.
    if (const std::size_t point = kept.find('.'); point != std::string::npos) {
        // For example, "910,000" has 3 digits before and 3 after the point, so it stays text.
        // "0,500" starts with 0 and gives 0.5. "1234.567" has 4 leading digits and is parsed.
        const std::size_t leading = point - start;
        if (leading >= 1 && leading <= 3 && kept[start] != '0' && kept.size() - point - 1 == 3) return std::nullopt;
    }
    double value = 0;
    // The minus is still in `kept`, so from_chars reads the sign itself.
    auto [end, error] = std::from_chars(kept.data(), kept.data() + kept.size(), value);
    // For example, a 400-digit whole number becomes infinity, and "0.000…1" with hundreds of zeros
    // becomes zero, keeping its sign.
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: the nearest one is zero when the whole part has no
        // significant digit, infinity otherwise.
        bool negative = start == 1;
        std::string_view whole(kept.data() + start, kept.size() - start);
        whole = whole.substr(0, whole.find('.'));
        bool tiny = whole.find_first_not_of('0') == std::string_view::npos;
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // A partial parse, where `end` stops short of the text, is refused like any other error.
    if (error != std::errc() || end != kept.data() + kept.size()) return std::nullopt;
    return value;
}

void sort_text_items_by_page_y_desc(std::vector<TextItem>& items) {
    stable_merge_sort(items, [](const TextItem& a, const TextItem& b) {
        if (a.page != b.page) return a.page < b.page;
        return a.y > b.y;
    });
}

void sort_text_items_by_page_y_desc_x(std::vector<TextItem>& items) {
    stable_merge_sort(items, [](const TextItem& a, const TextItem& b) {
        if (a.page != b.page) return a.page < b.page;
        if (a.y > b.y) return true;
        if (b.y > a.y) return false;
        return a.x < b.x;
    });
}

// Each item is compared with the first item of the current row, not the previous item. For
// example, y values of 100, 98 and 96 give two rows, because 96 is 4 from 100.
std::vector<std::vector<TextItem>> cut_into_rows(const std::vector<TextItem>& ordered) {
    std::vector<std::vector<TextItem>> rows;
    float reference = 0.0f;
    for (const auto& item : ordered) {
        if (rows.empty() || std::fabs(item.y - reference) > 3.0f) {
            rows.emplace_back();
            reference = item.y;
        }
        rows.back().push_back(item);
    }
    return rows;
}

// Unlike rows, each item is compared with the previous item. For example, y values of 700, 690 and
// 665 split between 690 and 665, which are 25 apart.
std::vector<TextParagraph> cut_into_paragraphs(const std::vector<TextItem>& ordered) {
    std::vector<TextParagraph> paragraphs;
    float previous_y = 0.0f;
    for (const auto& item : ordered) {
        if (paragraphs.empty() || std::fabs(previous_y - item.y) > 20.0f ||
            item.page != paragraphs.back().front().page) {
            paragraphs.emplace_back();
        }
        paragraphs.back().push_back(item);
        previous_y = item.y;
    }
    return paragraphs;
}

formats::docx::Paragraph build_paragraph(const TextParagraph& group) {
    // Lines top to bottom (baselines within half the font size of the line's first item),
    // each from left to right.
    TextParagraph items = group;
    // Sorted by y alone; items with equal y keep the order they had in the group.
    stable_merge_sort(items, [](const TextItem& a, const TextItem& b) { return a.y > b.y; });
    TextParagraph ordered;
    ordered.reserve(items.size());
    TextParagraph line;
    float line_y = 0.0f, line_size = 0.0f;
    auto end_line = [&] {
        sort_text_items_by_x(line);
        for (auto& item : line) ordered.push_back(std::move(item));
        line.clear();
    };
    for (auto& item : items) {
        // The tolerance comes from the line's first item. For example, a line starting at y 500
        // with size 12 takes items from y 494 to y 506.
        if (!line.empty() && std::fabs(item.y - line_y) > 0.5f * line_size) end_line();
        if (line.empty()) {
            line_y = item.y;
            line_size = item.font_size;
        }
        line.push_back(std::move(item));
    }
    end_line();

    formats::docx::Paragraph paragraph;
    // Room for one text run per item plus one blank separator between items.
    paragraph.runs.reserve(2 * ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // The unformatted blank run keeps neighbouring items from merging, at line ends as well as
        // within lines.
        if (i > 0) paragraph.append(formats::docx::Run{" ", std::nullopt, false, false});
        paragraph.append(formats::docx::Run{std::move(ordered[i].text), half_points(ordered[i].font_size), ordered[i].bold,
                                            ordered[i].italic});
    }
    return paragraph;
}

OperationResult convert_to_excel(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (auto refused = output_is_source(source, output)) return std::unexpected(*refused);
    // The output is made once the source has loaded, so that a source that does not load
    // leaves it alone; rows are written as soon as they are complete.
    std::optional<platform::AtomicOutput> target;
    std::optional<formats::xlsx::Workbook> workbook;
    // Repeatable: only the first call creates the atomic output and a workbook at its temporary
    // path. close() later writes the workbook there, and commit() puts it in place.
    auto open_output = [&]() -> std::expected<void, std::string> {
        if (workbook) return {};
        auto created = platform::AtomicOutput::create(output);
        if (!created) return std::unexpected(fmt::format("Error writing Excel file: {}", created.error()));
        target.emplace(std::move(*created));
        auto book = formats::xlsx::Workbook::create(target->temporary_path());
        if (!book) return std::unexpected(fmt::format("Error writing Excel file: {}", book.error()));
        workbook.emplace(std::move(*book));
        return {};
    };

    // A row may go on across a page break, so the last row of a page stays open.
    std::vector<TextItem> row;
    float reference = 0.0f;
    std::uint32_t row_number = 0;
    // A cell's column is the item's position in the x-sorted row, not its x coordinate.
    auto write_row = [&]() -> std::expected<void, std::string> {
        if (row.empty()) return {};
        if (row.size() >= 2) sort_text_items_by_x(row);
        for (std::size_t c = 0; c < row.size(); ++c) {
            const TextItem& item = row[c];
            auto* format = workbook->format(item.bold, item.italic);
            auto value = parse_cell_number(item.text);
            // An infinite value has no form in the file; such a piece stays a text cell.
            if (value && std::isfinite(*value)) {
                if (c >= sheet_columns) continue;
                (void)workbook->write_number(row_number, static_cast<std::uint16_t>(c), *value, format);
                continue;
            }
            // A text cell beyond the last column ends the conversion with the writer's range
            // message.
            if (c >= sheet_columns) return std::unexpected(std::string(formats::xlsx::out_of_range_message));
            auto written = workbook->write_text(row_number, static_cast<std::uint16_t>(c), item.text, format);
            if (!written) return std::unexpected(written.error());
        }
        row.clear();
        // Saturates at the largest row index instead of wrapping back to 0.
        if (row_number < std::numeric_limits<std::uint32_t>::max()) ++row_number;
        return {};
    };

    // Called once per page. The row carries over between calls, so the first item of a page joins
    // the previous page's last row when its y is within 3.0 of that row's reference.
    auto extracted = extract_text_items_by_page(source, [&](std::vector<TextItem>& items) -> std::expected<void, std::string> {
        if (auto opened = open_output(); !opened) return opened;
        if (items.size() >= 2) sort_text_items_by_page_y_desc(items);
        for (auto& item : items) {
            // The same 3.0 rule as cut_into_rows, measured from the row's first item.
            if (!row.empty() && std::fabs(item.y - reference) > 3.0f) {
                if (auto written = write_row(); !written) return written;
            }
            if (row.empty()) reference = item.y;
            row.push_back(std::move(item));
        }
        // Releases the page's items before the next page is extracted.
        items = {};
        return {};
    });
    if (!extracted) return std::unexpected(extracted.error());
    // Reached without a callback when the PDF yields no page, so an empty workbook is still
    // produced.
    if (auto opened = open_output(); !opened) return std::unexpected(opened.error());
    // Writes out the last row, which stayed open for a possible continuation on the next page.
    if (auto written = write_row(); !written) return std::unexpected(written.error());

    auto closed = workbook->close();
    if (!closed) return std::unexpected(fmt::format("Error writing Excel file: {}", closed.error()));
    auto committed = target->commit();
    if (!committed) return std::unexpected(fmt::format("Error writing Excel file: {}", committed.error()));
    return {};
}

OperationResult convert_to_word(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (auto refused = output_is_source(source, output)) return std::unexpected(*refused);
    // Paragraphs never span pages, so each page's are serialised as soon as it is read.
    std::optional<formats::docx::StreamedBody> body;
    auto extracted = extract_text_items_by_page(source, [&](std::vector<TextItem>& items) -> std::expected<void, std::string> {
        // Created when the first page arrives; a PDF that yields no page is handled after
        // extraction.
        if (!body) {
            auto created = formats::docx::StreamedBody::create();
            if (!created) return std::unexpected(fmt::format("Error creating Word file: {}", created.error()));
            body.emplace(std::move(*created));
        }
        sort_text_items_by_page_y_desc_x(items);
        auto groups = cut_into_paragraphs(items);
        // The page's items and each finished group are cleared as soon as they are used, to keep
        // memory low.
        items = {};
        for (auto& group : groups) {
            if (auto appended = body->append(build_paragraph(group)); !appended) {
                return std::unexpected(fmt::format("Error writing Word file: {}", appended.error()));
            }
            group = {};
        }
        return {};
    });
    if (!extracted) return std::unexpected(extracted.error());
    // An empty document body, so that a PDF with no pages still gives a Word file.
    if (!body) {
        auto created = formats::docx::StreamedBody::create();
        if (!created) return std::unexpected(fmt::format("Error creating Word file: {}", created.error()));
        body.emplace(std::move(*created));
    }

    auto target = platform::OutputFile::create(output);
    if (!target) return std::unexpected(fmt::format("Error creating Word file: {}", target.error()));
    // The package is streamed straight into the output, stamped with the current time.
    auto written = formats::docx::write_package(*body, std::time(nullptr),
                                                [&](std::string_view bytes) { return target->write(bytes); });
    if (!written) return std::unexpected(fmt::format("Error writing Word file: {}", written.error()));
    auto committed = target->commit();
    if (!committed) return std::unexpected(fmt::format("Error writing Word file: {}", committed.error()));
    return {};
}

OperationResult guard_conversion(TargetFormat format, const std::function<OperationResult()>& conversion) {
    // Made before any conversion runs, so that reporting an allocation failure needs no
    // formatting (only a copy, once the failed conversion's memory has been given back).
    static const std::array<std::string, target_formats.size()> crash_messages = [] {
        std::array<std::string, target_formats.size()> messages;
        for (std::size_t i = 0; i < target_formats.size(); ++i) {
            messages[i] = fmt::format("Critical error: Process crashed during {} conversion.", target_formats[i].name);
        }
        return messages;
    }();
    // Selected before the conversion runs, so the catch only has to copy a string that already
    // exists.
    const std::string& crashed = crash_messages[static_cast<std::size_t>(format)];
    try {
        return conversion();
    } catch (...) {
        return std::unexpected(crashed);
    }
}

OperationResult run_conversion(TargetFormat format, const std::filesystem::path& source,
                               const std::filesystem::path& output) {
    return guard_conversion(format, [&]() -> OperationResult {
        switch (format) {
            case TargetFormat::Text: return convert_to_text(source, output);
            case TargetFormat::Word: return convert_to_word(source, output);
            case TargetFormat::Excel: return convert_to_excel(source, output);
        }
        // Reached only for a value outside the enumerators listed above.
        return std::unexpected(std::string("unknown target format"));
    });
}

}  // namespace trovik::pdf
