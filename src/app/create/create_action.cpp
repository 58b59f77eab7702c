/*
 * Draws the Create mode's run button and reports its result. create_pdf gets a list to fill with
 * the files that contributed nothing, and a successful status line names those files after the
 * saved message, while a failure shows only the error.
 */
#include "app/create/create_action.hpp"

#include <fmt/format.h>

#include "app/status_texts.hpp"
#include "pdf/creator.hpp"
#include "platform/files.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

void create_action(AppState& state, std::string_view label) {
    if (!ui::button(label, !state.create_files.empty())) return;
    std::optional<std::filesystem::path> start_folder;
    // An empty stored folder counts as unset, so the dialog gets nullopt and picks its own start.
    if (state.config.default_output_dir && !state.config.default_output_dir->empty()) {
        start_folder = state.config.default_output_dir;
    }
    const auto chosen = state.dialogs->save_file(pdf_file_filter(), "new_doc.pdf", start_folder);
    if (!chosen) return;
    std::vector<pdf::PassedOver> passed_over;
    const pdf::OperationResult result = pdf::create_pdf(state.create_files, *chosen, &passed_over);
    if (!result) {
        state.create_status = fmt::format(status::failed, result.error());
        return;
    }
    state.create_status = fmt::format(status::create_saved, platform::display_path(*chosen));
    // The files that added nothing, so a partial result is not taken for the whole.
    if (!passed_over.empty()) {
        // The names are joined with ", ", so passed-over files a.txt and b.msg give "a.txt,
        // b.msg".
        std::string names;
        for (const pdf::PassedOver& file : passed_over) {
            names += fmt::format("{}{}", names.empty() ? "" : ", ", platform::display_file_name(file.path));
        }
        // Appended to the success text, never shown on its own.
        state.create_status += fmt::format(status::create_passed_over, names);
    }
}

}  // namespace trovik::app
