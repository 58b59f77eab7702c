#pragma once
// The input lists of the Merge and Create modes: a fixed caption, numbered rows with a remove
// button each, the drop hint while empty, and the add button with its file dialog. The two
// lists are twins; they differ in caption, row text and dialog filter.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_dialogs.hpp"

namespace trovik::app {

using FileList = std::vector<std::filesystem::path>;

struct FileListTexts {
    std::string_view remove_button;
    std::string_view drop_hint;
    std::string_view add_button;
};

inline constexpr std::string_view merge_list_caption = "PDF Dateien zum Zusammenfügen:";
inline constexpr std::string_view create_list_caption = "Dateien (Bilder, Text, MSG, ODT...):";
// A row: its 1-based position, then the file's name.
inline constexpr std::string_view merge_row_text = "{}. 📄 {}";
inline constexpr std::string_view create_row_text = "{}. {}";
// The scroll area of a list stops growing here and scrolls.
inline constexpr float file_list_max_height = 250;

// Appends each path unless same_path finds it in the list (also among those just appended).
void append_new_paths(FileList& list, const std::vector<std::filesystem::path>& paths);

enum class FileListKind : std::uint8_t { Merge, Create };

// Content of a list's framed group: its sizes, then the caption, the rows in a scroll area and
// the add button in a centred column.
void files_group(FileListKind kind, FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs);

// A row's remove button: a click records the row for removal after all rows are drawn.
void remove_entry_button(std::string_view remove_text, std::optional<std::size_t>& pending_removal,
                         std::size_t position);

}  // namespace trovik::app
