#include "pdf/converter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

namespace trovik::pdf {

namespace {

std::optional<std::uint64_t> half_points(float font_size) {
    if (!(font_size > 1.0f)) return std::nullopt;
    float product = font_size * 2.0f;
    // 2^64 is exactly representable as a float; everything from there on saturates.
    if (product >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(product);
}

constexpr std::uint32_t sheet_columns = 16384;

// A conversion never writes over the PDF it reads, whatever link or folder spelling leads there.
std::optional<std::string> output_is_source(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (!platform::same_file(source, output)) return std::nullopt;
    return fmt::format("The output file is the source PDF itself: {}", platform::display_path(output));
}

}  // namespace

const TargetFormatInfo& target_format_info(TargetFormat format) {
    return target_formats[static_cast<std::size_t>(format)];
}

OperationResult convert_to_text(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (auto refused = output_is_source(source, output)) return std::unexpected(*refused);
    auto text = formats::pdf_plain_text(source);
    if (!text) return std::unexpected(fmt::format("Error extracting text: {}", text.error()));
    auto written = platform::write_file_atomically(output, *text);
    if (!written) return std::unexpected(fmt::format("Error writing text file: {}", written.error()));
    return {};
}

std::optional<double> parse_cell_number(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (c == ',') c = '.';
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
    }
    // Optional minus, digits with at most one point, at least one digit.
    std::size_t start = !kept.empty() && kept[0] == '-' ? 1 : 0;
    std::size_t digits = 0, points = 0;
    for (std::size_t i = start; i < kept.size(); ++i) {
        if (kept[i] == '.') {
            ++points;
        } else if (kept[i] == '-') {
            return std::nullopt;
        } else {
            ++digits;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(kept.data(), kept.data() + kept.size(), value);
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
    TextParagraph items = group;
    sort_text_items_by_x(items);
    formats::docx::Paragraph paragraph;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) paragraph.append(formats::docx::Run{" ", std::nullopt, false, false});
        paragraph.append(formats::docx::Run{items[i].text, half_points(items[i].font_size), items[i].bold, items[i].italic});
    }
    return paragraph;
}

OperationResult convert_to_excel(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (auto refused = output_is_source(source, output)) return std::unexpected(*refused);
    auto items = extract_text_items(source);
    if (!items) return std::unexpected(items.error());
    auto target = platform::AtomicOutput::create(output);
    if (!target) return std::unexpected(fmt::format("Error writing Excel file: {}", target.error()));
    auto workbook = formats::xlsx::Workbook::create(target->temporary_path());
    if (!workbook) return std::unexpected(fmt::format("Error writing Excel file: {}", workbook.error()));

    if (items->size() >= 2) sort_text_items_by_page_y_desc(*items);
    auto rows = cut_into_rows(*items);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        if (row.size() >= 2) sort_text_items_by_x(row);
        auto row_number = static_cast<std::uint32_t>(std::min<std::size_t>(r, std::numeric_limits<std::uint32_t>::max()));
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
            if (c >= sheet_columns) return std::unexpected(std::string(formats::xlsx::out_of_range_message));
            auto written = workbook->write_text(row_number, static_cast<std::uint16_t>(c), item.text, format);
            if (!written) return std::unexpected(written.error());
        }
    }
    auto closed = workbook->close();
    if (!closed) return std::unexpected(fmt::format("Error writing Excel file: {}", closed.error()));
    auto committed = target->commit();
    if (!committed) return std::unexpected(fmt::format("Error writing Excel file: {}", committed.error()));
    return {};
}

OperationResult convert_to_word(const std::filesystem::path& source, const std::filesystem::path& output) {
    if (auto refused = output_is_source(source, output)) return std::unexpected(*refused);
    auto items = extract_text_items(source);
    if (!items) return std::unexpected(items.error());
    sort_text_items_by_page_y_desc_x(*items);
    formats::docx::Document document;
    {
        auto groups = cut_into_paragraphs(*items);
        *items = {};
        for (auto& group : groups) {
            document.append(build_paragraph(group));
            group = {};
        }
    }

    auto target = platform::AtomicOutput::create(output);
    if (!target) return std::unexpected(fmt::format("Error creating Word file: {}", target.error()));
    int fd = ::open(target->temporary_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("Error creating Word file: {}", platform::os_error_text(errno)));
    auto written = formats::docx::write_package(document, std::time(nullptr), fd);
    if (::close(fd) != 0 && written) written = std::unexpected(platform::os_error_text(errno));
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
        return std::unexpected(std::string("unknown target format"));
    });
}

}  // namespace trovik::pdf
