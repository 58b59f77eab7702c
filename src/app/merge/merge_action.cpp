#include "app/merge/merge_action.hpp"

#include <fmt/format.h>

#include "pdf/merger.hpp"
#include "platform/files.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

void merge_action(AppState& state, std::string_view label) {
    if (!ui::button(label, state.merge_files.size() >= 2)) return;
    const auto chosen = state.dialogs->save_file(platform::FileFilter{.name = "PDF", .extensions = {"pdf"}},
                                                 "merged.pdf", std::nullopt);
    if (!chosen) return;
    const pdf::OperationResult result = pdf::merge_pdfs(state.merge_files, *chosen);
    state.merge_status = result ? fmt::format("✅ Erfolgreich gespeichert: {}", platform::display_path(*chosen))
                                : fmt::format("❌ Fehler: {}", result.error());
}

}  // namespace trovik::app
