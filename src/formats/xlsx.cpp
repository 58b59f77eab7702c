/*
 * Writes a one-sheet XLSX file through libxlsxwriter. create opens the workbook in constant-memory
 * mode and adds the sheet. write_number and write_text fill cells, optionally with one of four
 * bold/italic formats that format makes on first use. close writes the file and gives up the
 * workbook. Library error codes become texts, and file-layer failures with a system error use the
 * system's text. The workbook handle moves with the object, and after close or a move the
 * destructor frees nothing.
 */
#include "formats/xlsx.hpp"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include "platform/files.hpp"

namespace trovik::formats::xlsx {

namespace {

std::string writer_message(lxw_error error) {
    switch (error) {
        // These two codes get the messages that the header defines; every other code gets
        // lxw_strerror's text.
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: return std::string(out_of_range_message);
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return std::string(string_too_long_message);
        default: return lxw_strerror(error);
    }
}

// Errors of the file and ZIP layer, behind which stands a failed system call.
bool is_file_error(lxw_error error) {
    // Only these codes are reported with errno's text in close.
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE: return true;
        default: return false;
    }
}

}  // namespace

std::expected<Workbook, std::string> Workbook::create(const std::filesystem::path& path) {
    // Rows go to a scratch file as they are finished, so memory stays flat however long the
    // sheet; every caller writes row after row.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(platform::path_text(path).c_str(), &options);
    if (!workbook) return std::unexpected(std::string("cannot create the workbook"));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet) {
        // The workbook must be freed here, because no Workbook owns it yet.
        lxw_workbook_free(workbook);
        return std::unexpected(std::string("cannot add a worksheet"));
    }
    return Workbook(workbook, sheet);
}

Workbook::Workbook(Workbook&& other) noexcept
    : workbook_(std::exchange(other.workbook_, nullptr)), sheet_(std::exchange(other.sheet_, nullptr)) {
    // The cached formats belong to the moved workbook, so they move with it and the source keeps
    // only nulls.
    for (int i = 0; i < 4; ++i) formats_[i] = std::exchange(other.formats_[i], nullptr);
}

Workbook::~Workbook() {
    // Null after close or a move, so the handle is freed at most once.
    if (workbook_) lxw_workbook_free(workbook_);
}

lxw_format* Workbook::format(bool bold, bool italic) {
    // Bold adds 1 and italic adds 2: bold italic uses slot 3.
    lxw_format*& slot = formats_[(bold ? 1 : 0) + (italic ? 2 : 0)];
    // Each combination is made once and then reused for every later cell.
    if (!slot) {
        slot = workbook_add_format(workbook_);
        if (bold) format_set_bold(slot);
        if (italic) format_set_italic(slot);
    }
    return slot;
}

std::expected<void, std::string> Workbook::write_number(std::uint32_t row, std::uint16_t column, double value,
                                                        lxw_format* format) {
    // NaN and infinities are rejected before they reach the library.
    if (!std::isfinite(value)) return std::unexpected(std::string("the number is not finite"));
    lxw_error error = worksheet_write_number(sheet_, row, column, value, format);
    if (error != LXW_NO_ERROR) return std::unexpected(writer_message(error));
    return {};
}

std::expected<void, std::string> Workbook::write_text(std::uint32_t row, std::uint16_t column,
                                                      const std::string& text, lxw_format* format) {
    lxw_error error = worksheet_write_string(sheet_, row, column, text.c_str(), format);
    if (error != LXW_NO_ERROR) return std::unexpected(writer_message(error));
    return {};
}

std::expected<void, std::string> Workbook::close() {
    // The handle is taken out first, so the destructor does not free it a second time.
    lxw_workbook* workbook = std::exchange(workbook_, nullptr);
    // errno is cleared so that a value left over from earlier calls is not blamed for this close.
    errno = 0;
    lxw_error error = workbook_close(workbook);  // frees the workbook whatever the outcome
    // Read straight after the call, before anything else can change it.
    const int system_error = errno;
    if (error == LXW_NO_ERROR) return {};
    // The system's text says what the library's generic one does not (a full disk, say).
    if (is_file_error(error) && system_error != 0) return std::unexpected(platform::os_error_text(system_error));
    return std::unexpected(writer_message(error));
}

}  // namespace trovik::formats::xlsx
