#pragma once
// The persisted settings: interface language, colour theme and default output folder. The theme
// itself is applied by ui/theme.hpp.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ui/theme.hpp"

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

using ui::Theme;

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

// Field readers of the settings file; nullopt rejects the whole file.
std::optional<Language> read_language(const nlohmann::json& value);
std::optional<Theme> read_theme(const nlohmann::json& value);
// The outer optional is the rejection, the inner one the folder (null gives none).
std::optional<std::optional<std::filesystem::path>> read_optional_path(const nlohmann::json& value);

// The text of a settings file as a Config; nullopt when the file cannot be used.
std::optional<Config> parse_config(std::string_view text);
// The exact text save_config writes, or the message of why it cannot be written.
std::expected<std::string, std::string> serialize_config(const Config& config);

// A settings file holds two names and a folder; anything longer is not one.
inline constexpr std::size_t config_file_max_bytes = 64 * 1024;

// Reads the settings file; every failure gives the defaults, also a file that is not a regular
// one (a device, a FIFO) or is larger than config_file_max_bytes, which is not read at all.
Config load_config();
// Writes the settings file. A failure is returned for the window to show, and printed as
// "Error saving config: {}" on stderr for the record.
std::expected<void, std::string> save_config(const Config& config);

}  // namespace trovik::app
