#pragma once
// Where the interface fonts are on this system.

#include <filesystem>
#include <optional>

namespace trovik::platform {

struct FontFiles {
    // The proportional font of every text; none when the system has none we can read.
    std::optional<std::filesystem::path> sans;
    // Symbols and emoji the sans font lacks, merged behind it.
    std::optional<std::filesystem::path> symbols;
};

// Windows: Arial and Segoe UI Symbol from the system's font folder. Elsewhere: what fontconfig
// picks for "sans-serif" and the Symbola face. A file is given only when it exists.
FontFiles find_font_files();

}  // namespace trovik::platform
