#pragma once
// The persisted settings: interface language, colour theme and default output folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

struct ImGuiContext;

namespace trovik::app {

enum class Language : std::uint8_t {
    English = 0,
    German = 1,
    French = 2,
    Spanish = 3,
    Italian = 4,
    Polish = 5,
    Russian = 6,
    Arabic = 7,
};
inline constexpr std::size_t language_count = 8;

enum class Theme : std::uint8_t { Light = 0, Dark = 1, System = 2 };

struct Config {
    Language language = Language::German;
    Theme theme = Theme::System;
    std::optional<std::filesystem::path> default_output_dir;
    friend bool operator==(const Config&, const Config&) = default;
};

// Each language's name written in that language, indexed by Language value.
extern const std::array<std::string_view, language_count> native_language_names;

// Names as the settings file writes them ("English", ..., "Light", "Dark", "System").
std::string_view language_name(Language language);
std::string_view theme_name(Theme theme);
std::optional<Language> language_from_name(std::string_view name);
std::optional<Theme> theme_from_name(std::string_view name);

// The settings file, relative to the working directory.
inline constexpr std::string_view config_file_name = "trovikconfig.json";

// Reads the settings file; every failure gives the defaults.
Config load_config();
// Writes the settings file; a failure prints "Error saving config: {}" on stderr.
void save_config(const Config& config);

// Sets the toolkit's stock light or dark colours; System follows the desktop's preference.
void apply_theme(ImGuiContext* context, Theme theme);

}  // namespace trovik::app
