/*
 * Finds the per-user application data folder and makes sure it exists. The base is $XDG_DATA_HOME
 * when it is absolute, else $HOME/.local/share, with the password database's home folder standing
 * in for a missing or relative $HOME. The folder named by app_name is created beneath it, with any
 * missing parents, and returned.
 */
#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/window_shell.hpp"

namespace trovik::platform {

std::expected<std::filesystem::path, std::string> user_data_dir(std::string_view app_name) {
    std::filesystem::path base;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored.
    if (data_home != nullptr && *data_home == '/') {
        base = data_home;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home != '/') {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry != nullptr ? entry->pw_dir : nullptr;
        }
        if (home == nullptr || *home != '/') {
            return std::unexpected(std::string("Could not find the home folder for the application data"));
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    std::filesystem::path dir = base / std::string(app_name);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        return std::unexpected(fmt::format("Could not create the application data folder {}: {}",
                                           display_path(dir), os_error_text(error.value())));
    }
    // The path may already have existed; this confirms it is a directory and reports ENOTDIR
    // otherwise.
    if (!std::filesystem::is_directory(dir, error)) {
        return std::unexpected(fmt::format("Could not create the application data folder {}: {}",
                                           display_path(dir), os_error_text(ENOTDIR)));
    }
    return dir;
}

}  // namespace trovik::platform
