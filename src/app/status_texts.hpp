#pragma once
// The status lines the run actions and file loads write under a mode's panel, the fixed texts
// the window draws outside the language table, and the file filter of every PDF dialog. The
// font step reserves the glyphs of all of them (interface_texts), so a text drawn from here
// always has its glyphs in the first frame.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_dialogs.hpp"

namespace trovik::app {

namespace status {
// "{}" is the output path, the written count or the error message.
inline constexpr std::string_view merge_saved = "✅ Erfolgreich gespeichert: {}";
inline constexpr std::string_view convert_saved = "✅ Erfolgreich: {}";
inline constexpr std::string_view create_saved = "✅ PDF erstellt: {}";
// Appended to create_saved: the names of the files that added nothing.
inline constexpr std::string_view create_passed_over = " (übersprungen: {})";
inline constexpr std::string_view organize_saved = "✅ PDF gespeichert: {}";
inline constexpr std::string_view split_written = "✅ {} Dateien erstellt";
inline constexpr std::string_view split_no_ranges = "❌ Keine Bereiche definiert";
inline constexpr std::string_view failed = "❌ Fehler: {}";
// A PDF that could not be opened: the language's error_label, then the message.
inline constexpr std::string_view load_failed = "{}: {}";
}  // namespace status

inline constexpr std::array<std::string_view, 9> status_texts = {
    status::merge_saved,  status::convert_saved, status::create_saved,
    status::create_passed_over, status::organize_saved, status::split_written,
    status::split_no_ranges, status::failed, status::load_failed,
};

// The file's name shown under the open button of Split, Organize and Convert.
inline constexpr std::string_view chosen_file_line = "📄 {}";

// `text` with every "{}" replaced by `count` in decimal (the loaded_pages status line).
std::string fill_page_count(std::string_view text, std::uint64_t count);

// The filter of every dialog that opens or saves a PDF.
const platform::FileFilter& pdf_file_filter();

}  // namespace trovik::app
