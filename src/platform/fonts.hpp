#pragma once
// Where the interface fonts are on this system.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovik::platform {

struct FontFiles {
    // The proportional font of every text; none when the system has none we can read.
    std::optional<std::filesystem::path> sans;
    // Symbols and emoji the sans font lacks, merged behind it.
    std::optional<std::filesystem::path> symbols;
    // Scripts neither has (Chinese, Japanese, Korean), tried in this order behind both.
    std::vector<std::filesystem::path> fallbacks;
};

// Windows: Arial, Segoe UI Symbol and the CJK faces from the system's font folder. Elsewhere:
// what fontconfig picks for "sans-serif", the Symbola face and Droid Sans Fallback. A file is
// given only when it exists.
FontFiles find_font_files();

// The regular upright face of `family` as fontconfig gives it; none for a stand-in of another
// family or style, or on Windows, which has no fontconfig.
std::optional<std::filesystem::path> find_regular_font(const std::string& family);

}  // namespace trovik::platform
