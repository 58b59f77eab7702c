#include "platform/files.hpp"

#include "text/text.hpp"

namespace trovik::platform {

// The operating system's part lives beside this file, in files_posix.cpp or files_windows.cpp.

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes) {
    auto file = OutputFile::create(target);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

std::string display_file_name(const std::filesystem::path& path) {
    auto name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    if (name.empty() || name == "..") return text::lossy_utf8(path_text(path));
    return text::lossy_utf8(path_text(name));
}

std::string display_path(const std::filesystem::path& path) { return text::lossy_utf8(path_text(path)); }

}  // namespace trovik::platform
