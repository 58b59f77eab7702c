#include "app/file_lists.hpp"

#include <fmt/format.h>

#include "app/same_path.hpp"
#include "app/status_texts.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

namespace {

struct ListKind {
    std::string_view caption;
    bool pdf_only;  // the dialog's filter; the list itself tests nothing
    void (*row)(std::size_t, const std::filesystem::path&, std::string_view, std::optional<std::size_t>&);
};

void file_rows(FileList& files, std::string_view remove_text, std::string_view hint, const ListKind& kind) {
    std::optional<std::size_t> pending_removal;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ui::horizontal([&] { kind.row(i, files[i], remove_text, pending_removal); });
        ui::separator();
    }
    if (pending_removal) files.erase(files.begin() + static_cast<std::ptrdiff_t>(*pending_removal));
    if (files.empty()) ui::label(hint);
}

void files_panel(FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs,
                 const ListKind& kind) {
    ui::label(kind.caption);
    ui::space(10);
    ui::scroll_area(file_list_max_height, [&] { file_rows(files, texts.remove_button, texts.drop_hint, kind); });
    ui::space(10);
    if (ui::button(texts.add_button)) {
        std::optional<platform::FileFilter> filter;
        if (kind.pdf_only) filter = pdf_file_filter();
        if (auto picked = dialogs.pick_files(filter)) append_new_paths(files, *picked);
    }
}

void files_group(FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs,
                 const ListKind& kind) {
    ui::min_size(500, 300);
    ui::centred_column([&] { files_panel(files, texts, dialogs, kind); });
}

const ListKind merge_list{.caption = merge_list_caption, .pdf_only = true, .row = &merge_file_row};
const ListKind create_list{.caption = create_list_caption, .pdf_only = false, .row = &create_file_row};

void file_row(std::string text, std::size_t position, std::string_view remove_text,
              std::optional<std::size_t>& pending_removal) {
    // The name gives way, so that a long one never hides the remove button.
    ui::shortened_label(text, ui::button_width(remove_text));
    ui::right_to_left([&] { remove_entry_button(remove_text, pending_removal, position); });
}

}  // namespace

void append_new_paths(FileList& list, const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        bool known = false;
        for (const auto& entry : list) {
            if (same_path(entry, path)) {
                known = true;
                break;
            }
        }
        if (!known) list.push_back(path);
    }
}

void merge_files_group(FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs) {
    files_group(files, texts, dialogs, merge_list);
}
void merge_file_row(std::size_t position, const std::filesystem::path& path, std::string_view remove_text,
                    std::optional<std::size_t>& pending_removal) {
    file_row(fmt::format(merge_row_text, position + 1, list_entry_name(path)), position, remove_text,
             pending_removal);
}

void create_files_group(FileList& files, const FileListTexts& texts, platform::FileDialogs& dialogs) {
    files_group(files, texts, dialogs, create_list);
}
void create_file_row(std::size_t position, const std::filesystem::path& path, std::string_view remove_text,
                     std::optional<std::size_t>& pending_removal) {
    file_row(fmt::format(create_row_text, position + 1, list_entry_name(path)), position, remove_text,
             pending_removal);
}

void remove_entry_button(std::string_view remove_text, std::optional<std::size_t>& pending_removal,
                         std::size_t position) {
    if (ui::button(remove_text)) pending_removal = position;
}

}  // namespace trovik::app
