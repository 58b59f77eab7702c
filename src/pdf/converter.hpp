#pragma once
// Converting a PDF into a plain-text file, a Word document or a spreadsheet.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/docx.hpp"
#include "pdf/extractor.hpp"
#include "pdf/types.hpp"

namespace trovik::pdf {

struct TargetFormatInfo {
    TargetFormat format;
    std::string_view name;         // as the crash message names it
    std::string_view extension;    // without the dot
    std::string_view filter_name;  // the save dialog's filter
};
// Indexed by TargetFormat value.
inline constexpr std::array<TargetFormatInfo, 3> target_formats{{
    {TargetFormat::Text, "Text", "txt", "Text Datei"},
    {TargetFormat::Word, "Word", "docx", "Word Dokument"},
    {TargetFormat::Excel, "Excel", "xlsx", "Excel Tabelle"},
}};
const TargetFormatInfo& target_format_info(TargetFormat format);

OperationResult convert_to_text(const std::filesystem::path& source, const std::filesystem::path& output);
OperationResult convert_to_excel(const std::filesystem::path& source, const std::filesystem::path& output);
OperationResult convert_to_word(const std::filesystem::path& source, const std::filesystem::path& output);

// The conversion of `format`, with any exception it throws turned into
// "Critical error: Process crashed during {Text|Word|Excel} conversion.".
OperationResult run_conversion(TargetFormat format, const std::filesystem::path& source,
                               const std::filesystem::path& output);
// The guard itself: runs `conversion`, turning anything it throws into the message of `format`.
OperationResult guard_conversion(TargetFormat format, const std::function<OperationResult()>& conversion);

// The number a spreadsheet cell takes from a text: only when the whole text, trimmed, is one
// decimal number (an optional minus, digits with at most one point, "," read as the point).
std::optional<double> parse_cell_number(std::string_view text);

// Stable: page ascending, then y descending (a y that is not a number compares equal).
void sort_text_items_by_page_y_desc(std::vector<TextItem>& items);
// Stable: page ascending, y descending, x ascending (values that are not numbers compare equal).
void sort_text_items_by_page_y_desc_x(std::vector<TextItem>& items);

// Items whose y lies within 3.0 of the row's first item share a row; pages do not cut rows.
std::vector<std::vector<TextItem>> cut_into_rows(const std::vector<TextItem>& ordered);

// The items of one paragraph of the Word output, all of one page, never empty.
using TextParagraph = std::vector<TextItem>;
// Neighbours more than 20.0 apart vertically, or a change of page, start a new paragraph.
std::vector<TextParagraph> cut_into_paragraphs(const std::vector<TextItem>& ordered);
// The items line by line (baselines within half the font size), lines top to bottom, each
// from left to right; one run each, separated by runs of a single blank.
formats::docx::Paragraph build_paragraph(const TextParagraph& paragraph);

}  // namespace trovik::pdf
