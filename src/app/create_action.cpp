/*
 * Create run button that writes fixed German status texts and keeps no record of files that added
 * nothing to the result.
 */
#include "app/create_action.hpp"

#include <fmt/format.h>

#include "pdf/creator.hpp"
#include "platform/files.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

void create_action(AppState& state, std::string_view label) {
    if (!ui::button(label, !state.create_files.empty())) return;
    std::optional<std::filesystem::path> start_folder;
    if (state.config.default_output_dir && !state.config.default_output_dir->empty()) {
        start_folder = state.config.default_output_dir;
    }
    // The filter is built in place and accepts only the "pdf" extension.
    const auto chosen = state.dialogs->save_file(platform::FileFilter{.name = "PDF", .extensions = {"pdf"}},
                                                 "new_doc.pdf", start_folder);
    if (!chosen) return;
    const pdf::OperationResult result = pdf::create_pdf(state.create_files, *chosen);
    // A success reports the full display path; a failure reports the error text.
    state.create_status = result ? fmt::format("✅ PDF erstellt: {}", platform::display_path(*chosen))
                                 : fmt::format("❌ Fehler: {}", result.error());
}

}  // namespace trovik::app
