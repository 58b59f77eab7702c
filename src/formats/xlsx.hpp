#pragma once
// A thin layer over the spreadsheet writer: one workbook with one worksheet, number and text
// cells with bold/italic formats, saved to a path at close.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace trovik::formats::xlsx {

inline constexpr std::string_view out_of_range_message =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
inline constexpr std::string_view string_too_long_message = "String exceeds Excel's limit of 32,767 characters.";

class Workbook {
public:
    // Nothing reaches `path` before close(). Rows must be written in ascending order: a row is
    // written out when a later one is begun.
    static std::expected<Workbook, std::string> create(const std::filesystem::path& path);
    Workbook(Workbook&& other) noexcept;
    Workbook& operator=(Workbook&&) = delete;
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    // An unclosed workbook is discarded without writing anything.
    ~Workbook();

    // The writer de-duplicates formats itself; four cover every bold/italic choice.
    lxw_format* format(bool bold, bool italic);

    // A non-finite value is refused: the writer would put it into the file unchecked.
    std::expected<void, std::string> write_number(std::uint32_t row, std::uint16_t column, double value,
                                                  lxw_format* format);
    // `text` must be valid UTF-8.
    std::expected<void, std::string> write_text(std::uint32_t row, std::uint16_t column, const std::string& text,
                                                lxw_format* format);
    // Writes the whole workbook to the path given at create().
    std::expected<void, std::string> close();

private:
    Workbook(lxw_workbook* workbook, lxw_worksheet* sheet) : workbook_(workbook), sheet_(sheet) {}
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* formats_[4] = {};
};

}  // namespace trovik::formats::xlsx
