/*
 * Routes the paths dropped in this frame to the mode shown now. Merge and Create append through
 * append_new_paths, which skips paths already listed; Convert replaces its source; Split and
 * Organize load the file with the localized texts.
 */
#include "app/dropped_files.hpp"

#include "app/file_lists.hpp"
#include "app/organize/organize_panel.hpp"
#include "app/same_path.hpp"
#include "app/split/split_panel.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

void handle_dropped_files(AppState& state, const UiTexts& texts) {
    for (const std::filesystem::path& path : ui::dropped_files()) {
        // Empty paths are skipped before any mode sees them.
        if (path.empty()) continue;
        const bool pdf = has_pdf_extension(path);
        switch (state.mode) {
            case Mode::Merge:
                // In Merge a file without the PDF extension is ignored without a message.
                if (pdf) append_new_paths(state.merge_files, {path});
                break;
            case Mode::Create: append_new_paths(state.create_files, {path}); break;
            case Mode::Convert:
                if (pdf) {
                    // Each PDF overwrites the source, so when several are dropped at once the last
                    // one becomes the source.
                    state.convert_file = path;
                    state.convert_status.clear();
                }
                break;
            case Mode::Split:
                // Each dropped PDF is loaded in turn, so the later one replaces the earlier.
                if (pdf) {
                    load_split_file(path, state.split_file, state.split_page_count, state.split_ranges,
                                    state.split_status, texts.loaded_pages, texts.error_label);
                }
                break;
            case Mode::Organize:
                if (pdf) {
                    load_organize_file(path, state.organize_file, state.page_order, state.organize_status,
                                       texts.loaded_pages, texts.error_label);
                }
                break;
        }
    }
}

}  // namespace trovik::app
