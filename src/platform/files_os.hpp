#pragma once
// What files.cpp asks of the operating system's part, files_posix.cpp or files_windows.cpp.

#include <filesystem>

namespace trovik::platform::os {

// Removes a temporary file that was not renamed, and frees its slot among the files a signal
// or console event removes.
void discard_temporary(const std::filesystem::path& path, int slot);

}  // namespace trovik::platform::os
