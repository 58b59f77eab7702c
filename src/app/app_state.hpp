#pragma once
// The application record and its per-frame update: everything the main window shows and edits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.hpp"
#include "app/ui_texts.hpp"
#include "pdf/types.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/link_opener.hpp"
#include "platform/window_shell.hpp"
#include "ui/ui.hpp"

namespace trovik::app {

// Values are fixed; the tabs show them in another order.
enum class Mode : std::uint8_t { Merge = 0, Split = 1, Convert = 2, Create = 3, Organize = 4 };

using pdf::TargetFormat;

// A mode's result text; empty until an operation or a file load sets it.
using StatusLine = std::string;

class AppState final : public platform::ShellApp {
public:
    // The services default to the desktop's own; tests hand in fakes.
    explicit AppState(Config loaded, platform::FileDialogs* file_dialogs = nullptr,
                      platform::LinkOpener* link_opener = nullptr,
                      platform::ConfirmDialog* confirm_dialog = nullptr);

    // One frame, in this order: theme (when config.theme changed), the language's texts,
    // dropped files, the central panel, then the About, Settings and Guide windows.
    void update(const platform::FrameInput& frame) override;

    Mode mode = Mode::Merge;
    Config config;
    // The theme last handed to apply_theme; create_app_state has applied config.theme.
    Theme applied_theme = Theme::System;
    bool show_about = false;
    bool show_settings = false;
    bool show_guide = false;
    // Why the last press of the Settings save button failed; cleared when the window closes.
    std::string settings_error;

    std::vector<std::filesystem::path> merge_files;  // never the same path twice
    StatusLine merge_status;

    std::optional<std::filesystem::path> split_file;
    std::uint64_t split_page_count = 0;
    std::vector<pdf::PageRange> split_ranges;  // kept sorted by start
    StatusLine split_status;

    std::optional<std::filesystem::path> convert_file;
    TargetFormat target_format = TargetFormat::Text;
    StatusLine convert_status;

    std::optional<std::filesystem::path> organize_file;
    std::vector<std::uint64_t> page_order;  // 1-based page numbers in the new order
    std::optional<std::uint64_t> dragged_index;
    StatusLine organize_status;

    std::vector<std::filesystem::path> create_files;  // never the same path twice
    StatusLine create_status;

    // Never null.
    platform::FileDialogs* dialogs = nullptr;
    platform::LinkOpener* links = nullptr;
    platform::ConfirmDialog* confirm = nullptr;
};

// The shell's app-creation callback: loads the settings, applies their theme, builds the fonts
// and returns a fresh AppState with the desktop's dialogs and link opener.
std::unique_ptr<platform::ShellApp> create_app_state(const platform::CreationContext& context);

// A floating window whose body can ask to close it: the body gets a flag, false on entry; when
// it sets the flag, `show` is cleared after the window has been drawn (while the body runs the
// window holds `show` as its open flag). The window is therefore gone from the next frame.
void window_with_close_flag(std::string_view title, bool& show, const ui::WindowOptions& options,
                            const std::function<void(bool&)>& body);

// Every text the interface can show that is known before it runs: the whole text table in all
// languages, the status lines and the fixed texts outside the table (status_texts.hpp and the
// constants beside the widgets that draw them). The font step reserves their glyphs.
std::vector<std::string_view> interface_texts();

}  // namespace trovik::app
