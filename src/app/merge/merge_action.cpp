/*
 * Draws the Merge run button, enabled from two files on; the save dialog suggests "merged.pdf"
 * with no start folder, cancel changes nothing, and the merge's result replaces merge_status.
 */
#include "app/merge/merge_action.hpp"

#include <fmt/format.h>

#include "app/status_texts.hpp"
#include "pdf/merger.hpp"
#include "platform/files.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

void merge_action(AppState& state, std::string_view label) {
    if (!ui::button(label, state.merge_files.size() >= 2)) return;
    const auto chosen = state.dialogs->save_file(pdf_file_filter(), "merged.pdf", std::nullopt);
    if (!chosen) return;
    const pdf::OperationResult result = pdf::merge_pdfs(state.merge_files, *chosen);
    // A failure shows only the error text from merge_pdfs.
    state.merge_status = result ? fmt::format(status::merge_saved, platform::display_path(*chosen))
                                : fmt::format(status::failed, result.error());
}

}  // namespace trovik::app
