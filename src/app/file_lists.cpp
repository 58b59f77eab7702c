/*
 * The Merge and Create lists share one drawing path, files_group to files_panel to file_rows to
 * file_row, and look_of supplies the caption, row text and dialog filter of each kind. A remove
 * click only records the row's index; the erase happens after the loop, so the indices and the
 * vector stay valid while rows are drawn. New paths from the add dialog pass through
 * append_new_paths, which skips paths already in the list.
 */
#include "app/file_lists.hpp"

#include <fmt/format.h>

#include "app/same_path.hpp"
#include "app/status_texts.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

namespace {

struct ListLook {
    std::string_view caption;
    std::string_view row_text;  // the position, then the file's name
    bool pdf_only;              // the dialog's filter; the list itself tests nothing
};

const ListLook& look_of(FileListKind kind) {
    static const ListLook merge{.caption = merge_list_caption, .row_text = merge_row_text, .pdf_only = true};
    static const ListLook create{.caption = create_list_caption, .row_text = create_row_text, .pdf_only = false};
    // Any kind other than Merge gets the Create look.
    return kind == FileListKind::Merge ? merge : create;
}

void file_row(std::string_view text, std::size_t position, std::string_view remove_text,
              std::optional<std::size_t>& pending_removal) {
    // The name gives way, so that a long one never hides the remove button.
    ui::shortened_label(text, ui::button_width(remove_text));
    ui::right_to_left([&] { remove_entry_button(remove_text, pending_removal, position); });
}

void file_rows(FileList& files, std::string_view remove_text, std::string_view hint, const ListLook& look) {
    std::optional<std::size_t> pending_removal;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ui::horizontal([&] {
            // The row text is not a literal known at compile time here, hence fmt::runtime; i + 1
            // numbers from one, so the first Merge row reads "1. 📄 " and the name.
            file_row(fmt::format(fmt::runtime(look.row_text), i + 1, list_entry_name(files[i])), i, remove_text,
                     pending_removal);
        });
        ui::separator();
    }
    // pending_removal holds at most one index per frame; a later click in the same frame would
    // overwrite an earlier one.
    if (pending_removal) files.erase(files.begin() + static_cast<std::ptrdiff_t>(*pending_removal));
    // The test follows the erase, so removing the last entry shows the hint in the same frame.
    if (files.empty()) ui::label(hint);
}

void files_panel(FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs,
                 const ListLook& look) {
    ui::label(look.caption);
    ui::space(10);
    ui::scroll_area(file_list_max_height, [&] { file_rows(files, texts.remove_button, texts.drop_hint, look); });
    ui::space(10);
    if (ui::button(texts.add_button)) {
        std::optional<platform::FileFilter> filter;
        // For Create the filter stays nullopt, so the dialog offers every file type.
        if (look.pdf_only) filter = pdf_file_filter();
        if (auto picked = dialogs.pick_files(filter)) append_new_paths(files, *picked);
    }
}

}  // namespace

void append_new_paths(FileList& list, const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        bool known = false;
        for (const auto& entry : list) {
            // Each path is compared with every entry, those appended earlier in this call
            // included, so paths {a, a} added to an empty list give {a}.
            if (same_path(entry, path)) {
                known = true;
                break;
            }
        }
        if (!known) list.push_back(path);
    }
}

void files_group(FileListKind kind, FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs) {
    ui::min_size(500, 300);
    ui::centred_column([&] { files_panel(files, texts, dialogs, look_of(kind)); });
}

void remove_entry_button(std::string_view remove_text, std::optional<std::size_t>& pending_removal,
                         std::size_t position) {
    if (ui::button(remove_text)) pending_removal = position;
}

}  // namespace trovik::app
