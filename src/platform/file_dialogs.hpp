#pragma once
// Native file dialogs. Every call blocks until the user closes the dialog; nothing is returned
// when the user cancels. The dialogs have no title; they belong to the main window (see
// set_dialog_parent).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovik::platform {

// A filter shown under `name`, matching the extensions (without the dot) in any letter case.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::filesystem::path> pick_file(const FileFilter& filter) = 0;
    // Without a filter every file can be chosen.
    virtual std::optional<std::vector<std::filesystem::path>> pick_files(
        const std::optional<FileFilter>& filter) = 0;
    // Opens in `start_folder` when given, so that it can be chosen at once.
    virtual std::optional<std::filesystem::path> pick_folder(
        const std::optional<std::filesystem::path>& start_folder) = 0;
    // Asks before an existing file is replaced.
    virtual std::optional<std::filesystem::path> save_file(
        const FileFilter& filter, const std::string& proposed_name,
        const std::optional<std::filesystem::path>& start_folder) = 0;
};

// The desktop's own dialogs.
FileDialogs& native_file_dialogs();

// The main window the desktop's dialogs belong to (an X11 window id or an HWND), 0 for none.
// They stay above it and are modal to it. The window shell sets it for the life of its window.
void set_dialog_parent(std::uintptr_t native_window);

// How many of the desktop's dialogs have closed in this process. The window shell drops the
// input that reached the main window while one was open: clicks made there must not act once
// the dialog is gone.
std::uint64_t dialogs_closed();

}  // namespace trovik::platform

namespace trovik::platform {

// A question with two answers, asked in a blocking native message dialog.
struct ConfirmQuestion {
    std::string question;
    std::string details;  // shown under the question; may be empty
    std::string yes;      // the button that agrees
    std::string no;       // the button that declines, the default
};

class ConfirmDialog {
public:
    virtual ~ConfirmDialog() = default;
    // True only when the user presses `yes`; closing the dialog counts as `no`.
    virtual bool ask(const ConfirmQuestion& question) = 0;
};

// The desktop's own message dialog.
ConfirmDialog& native_confirm_dialog();

}  // namespace trovik::platform
