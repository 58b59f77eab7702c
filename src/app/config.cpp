/*
 * Reads and writes the settings file: language, theme and an optional default output folder.
 * parse_config accepts either an object with the named keys or an array of the three values in
 * order, and refuses a byte-order mark, invalid UTF-8, malformed JSON or a repeated known key.
 * serialize_config always writes the object form, in a fixed key order with the folder written as
 * null when unset. load_config falls back to the default Config when the file is missing,
 * unreadable or refused; save_config writes the file atomically and prints any error to stderr
 * before returning it.
 */
#include "app/config.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/files.hpp"
#include "platform/small_file.hpp"
#include "text/text.hpp"

namespace trovik::app {

namespace {

// These English names are the ones written to the file; each index equals the enum value.
constexpr std::array<std::string_view, language_count> language_names = {
    "English", "German", "French", "Spanish", "Italian", "Polish", "Russian", "Arabic",
};
// Index 0, 1 and 2 become Theme values 0, 1 and 2 through static_cast.
constexpr std::array<std::string_view, 3> theme_names = {"Light", "Dark", "System"};

constexpr std::string_view key_language = "language";
constexpr std::string_view key_theme = "theme";
constexpr std::string_view key_folder = "default_output_dir";

// A name either as a string or as an object whose only key is the name and whose value is null.
std::optional<std::string> read_enum_name(const nlohmann::json& value) {
    // Accepts "Dark" as well as {"Dark": null}; any other shape, such as {"Dark": 1} or a number,
    // gives nullopt.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        return value.begin().key();
    }
    return std::nullopt;
}

}  // namespace

// The names shown in the interface, each language in its own script, at the same indexes as
// language_names.
const std::array<std::string_view, language_count> native_language_names = {
    "English", "Deutsch", "Français", "Español", "Italiano", "Polski", "Русский", "العربية",
};

std::string_view language_name(Language language) {
    // at() throws std::out_of_range for a value outside the table rather than reading past it.
    return language_names.at(static_cast<std::size_t>(language));
}

std::string_view theme_name(Theme theme) {
    return theme_names.at(static_cast<std::size_t>(theme));
}

std::optional<Language> language_from_name(std::string_view name) {
    for (std::size_t i = 0; i < language_names.size(); ++i) {
        if (language_names[i] == name) {
            return static_cast<Language>(i);
        }
    }
    return std::nullopt;
}

std::optional<Theme> theme_from_name(std::string_view name) {
    for (std::size_t i = 0; i < theme_names.size(); ++i) {
        if (theme_names[i] == name) {
            return static_cast<Theme>(i);
        }
    }
    return std::nullopt;
}

std::optional<Language> read_language(const nlohmann::json& value) {
    const auto name = read_enum_name(value);
    return name ? language_from_name(*name) : std::nullopt;
}

std::optional<Theme> read_theme(const nlohmann::json& value) {
    const auto name = read_enum_name(value);
    return name ? theme_from_name(*name) : std::nullopt;
}

// The outer optional tells whether the value was readable, the inner whether a folder is set: null
// gives an engaged outer holding an empty inner, a string gives a path, and anything else gives
// nullopt, which refuses the file.
std::optional<std::optional<std::filesystem::path>> read_optional_path(
    const nlohmann::json& value) {
    if (value.is_null()) {
        return std::optional<std::filesystem::path>{};
    }
    if (value.is_string()) {
        return std::optional<std::filesystem::path>{std::filesystem::path(value.get<std::string>())};
    }
    return std::nullopt;
}

std::optional<Config> parse_config(std::string_view text) {
    // The JSON reader skips a byte-order mark on its own; the file must not have one.
    if (text.starts_with("\xEF\xBB\xBF") || !text::is_valid_utf8(text)) {
        return std::nullopt;
    }

    // The DOM keeps only one of two equal keys, so duplicates are caught while parsing. A
    // nested object with a duplicate key becomes a binary value, which no field reader takes;
    // inside a skipped value that does no harm.
    bool duplicate_field = false;
    struct OpenObject {
        std::set<std::string> keys;
        bool duplicate = false;
    };
    // A stack with one entry per open object, pushed at its start and popped at its end, that
    // collects the keys seen inside it.
    std::vector<OpenObject> open_objects;
    const auto callback = [&](int depth, nlohmann::json::parse_event_t event,
                              nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
        case Event::object_start:
            open_objects.emplace_back();
            break;
        case Event::key: {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!open_objects.back().keys.insert(key).second) {
                open_objects.back().duplicate = true;
                // Depth 1 means a key of the top-level object; only repeats of the three known
                // keys refuse the file, so a repeated unknown key is accepted.
                if (depth == 1) {
                    duplicate_field = duplicate_field || key == key_language ||
                                      key == key_theme || key == key_folder;
                }
            }
            break;
        }
        case Event::object_end: {
            const bool had_duplicate = open_objects.back().duplicate;
            open_objects.pop_back();
            // At depth 0 the top-level object itself ends and is kept; a nested object with a
            // repeated key is replaced by a binary value, which none of the readers accepts.
            if (depth > 0 && had_duplicate) {
                parsed = nlohmann::json::binary({});
            }
            break;
        }
        default:
            break;
        }
        // Returning true keeps every value; the callback only marks duplicates.
        return true;
    };

    // With exceptions off, a syntax error yields a discarded value instead of throwing.
    const auto document = nlohmann::json::parse(text.begin(), text.end(), callback,
                                                /*allow_exceptions=*/false);
    if (document.is_discarded() || duplicate_field) {
        return std::nullopt;
    }

    std::optional<Language> language;
    std::optional<Theme> theme;
    std::optional<std::optional<std::filesystem::path>> folder;
    if (document.is_object()) {
        const auto find = [&](std::string_view key) -> const nlohmann::json* {
            const auto it = document.find(key);
            return it == document.end() ? nullptr : &*it;
        };
        const auto* language_value = find(key_language);
        const auto* theme_value = find(key_theme);
        // Language and theme are required in the object form; the folder key may be missing, and
        // other keys are ignored.
        if (language_value == nullptr || theme_value == nullptr) {
            return std::nullopt;
        }
        language = read_language(*language_value);
        theme = read_theme(*theme_value);
        const auto* folder_value = find(key_folder);
        // A missing folder key counts as "no folder": in_place builds an engaged outer optional
        // holding an empty inner one.
        folder = folder_value == nullptr
                     ? std::optional<std::optional<std::filesystem::path>>(std::in_place)
                     : read_optional_path(*folder_value);
    } else if (document.is_array() && document.size() == 3) {
        language = read_language(document[0]);
        theme = read_theme(document[1]);
        folder = read_optional_path(document[2]);
    } else {
        return std::nullopt;
    }
    if (!language || !theme || !folder) {
        return std::nullopt;
    }
    return Config{*language, *theme, *folder};
}

std::expected<std::string, std::string> serialize_config(const Config& config) {
    // ordered_json keeps insertion order, so the file always lists language, theme and then the
    // folder.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document[key_language] = language_name(config.language);
    document[key_theme] = theme_name(config.theme);
    if (config.default_output_dir) {
        const std::string folder = platform::path_text(*config.default_output_dir);
        // A folder whose text is not UTF-8 is refused, which keeps the written file acceptable to
        // parse_config.
        if (!text::is_valid_utf8(folder)) {
            return std::unexpected(std::string("path contains invalid UTF-8 characters"));
        }
        document[key_folder] = folder;
    } else {
        document[key_folder] = nullptr;
    }
    // dump(2) indents the nested lines by two spaces.
    return document.dump(2);
}

Config load_config() {
    const auto bytes =
        platform::read_small_regular_file(std::filesystem::path(config_file_name), config_file_max_bytes);
    // Any read failure, whatever its cause, falls back to the defaults.
    if (!bytes) {
        return Config{};
    }
    return parse_config(*bytes).value_or(Config{});
}

std::expected<void, std::string> save_config(const Config& config) {
    const auto text = serialize_config(config);
    // A serialization error is passed on as the write result, so both failures are reported and
    // returned the same way.
    std::expected<void, std::string> written = text ? platform::write_file_atomically(
                                                          std::filesystem::path(config_file_name), *text)
                                                    : std::unexpected(text.error());
    if (!written) {
        std::fputs(fmt::format("Error saving config: {}\n", written.error()).c_str(), stderr);
    }
    return written;
}

}  // namespace trovik::app
