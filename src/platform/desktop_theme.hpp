#pragma once
// The desktop's light-or-dark preference, for the System theme.

#include <chrono>
#include <optional>
#include <string>

namespace trovik::platform {

// true = dark, false = light, nullopt = the desktop states no preference or cannot be asked.
// Asks the appearance portal on the session bus first, then GNOME's interface settings.
std::optional<bool> desktop_prefers_dark();

// The appearance portal's color-scheme at the bus `address`, waiting at most `timeout`.
std::optional<bool> portal_prefers_dark(const std::string& address,
                                        std::chrono::milliseconds timeout);

// GNOME's org.gnome.desktop.interface color-scheme, when that schema and key are installed.
std::optional<bool> gnome_prefers_dark();

}  // namespace trovik::platform
