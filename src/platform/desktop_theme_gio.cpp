/*
 * Finds out whether the desktop prefers a dark or a light look, first from the appearance portal
 * on a session bus that is already running, then from GNOME's interface settings.
 * session_bus_address finds that bus without letting GIO start one. portal_prefers_dark opens its
 * own connection to the bus, asks ReadOne and then Read, and from_portal_reply unwraps the answer
 * down to the number that from_portal_value maps. gnome_prefers_dark checks that the schema and
 * key exist before it reads them.
 */
#include "platform/desktop_theme.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace trovik::platform {

namespace {

// Long enough for a running portal, short enough that a missing one does not stall start-up.
constexpr std::chrono::milliseconds portal_timeout{300};

// Deleters that let unique_ptr give objects, variants and errors back to GLib's own release
// functions.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Variant = std::unique_ptr<GVariant, GVariantUnref>;
using Error = std::unique_ptr<GError, GErrorFree>;

// Uses a type string such as "(v)" as a GVariantType, as GLib's G_VARIANT_TYPE macro does, so the
// string must be a valid type string.
const GVariantType* variant_type(const char* type) {
    return reinterpret_cast<const GVariantType*>(type);
}

// The session bus, but only one that already runs: GIO's own lookup may launch a bus daemon.
std::optional<std::string> session_bus_address() {
    // A set, non-empty address wins; an empty one falls through to the runtime directory.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return std::string(address);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        std::error_code error;
        // With an error_code, a missing or unreadable path counts as no socket instead of
        // throwing.
        if (std::filesystem::is_socket(socket, error)) {
            // Escaping keeps characters that are special in D-Bus addresses from breaking it:
            // "/run/user/1000/bus" gives "unix:path=/run/user/1000/bus".
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return std::nullopt;
}

// 1 means dark and 2 means light; 0 and any other number give no preference.
std::optional<bool> from_portal_value(guint32 value) {
    switch (value) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;  // 0: no preference
    }
}

// ReadOne answers (v); the older Read answers (v) holding another variant. Both end in a u.
std::optional<bool> from_portal_reply(GVariant* reply) {
    // Handles any depth of nesting: (v) holding u needs one pass of the loop, and (v) holding v
    // holding u needs two.
    Variant value(g_variant_get_child_value(reply, 0));
    while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
        value.reset(g_variant_get_variant(value.get()));
    }
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    return from_portal_value(g_variant_get_uint32(value.get()));
}

}  // namespace

std::optional<bool> portal_prefers_dark(const std::string& address,
                                        std::chrono::milliseconds timeout) {
    GError* raw_error = nullptr;
    // A connection made from a bare address must authenticate and say Hello itself to act as a bus
    // connection.
    const auto flags = static_cast<GDBusConnectionFlags>(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    std::unique_ptr<GDBusConnection, GObjectUnref> connection(
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr,
                                               &raw_error));
    // Takes ownership at once so that any error is freed, whether or not the connection opened.
    Error connect_error(raw_error);
    if (!connection) {
        return std::nullopt;
    }

    // The expected reply type "(v)" makes GDBus turn a reply of any other shape into an error.
    const auto call = [&](const char* method, Error& error) {
        GError* call_error = nullptr;
        Variant reply(g_dbus_connection_call_sync(
            connection.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", method,
            g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
            variant_type("(v)"), G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()),
            nullptr, &call_error));
        error.reset(call_error);
        return reply;
    };

    Error error;
    Variant reply = call("ReadOne", error);
    // Portals before ReadOne existed only know Read; a timeout is not worth a second wait.
    if (!reply && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        reply = call("Read", error);
    }
    std::optional<bool> result;
    if (reply) {
        result = from_portal_reply(reply.get());
    }
    // The connection is this function's own, so it is closed here rather than left open.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return result;
}

std::optional<bool> gnome_prefers_dark() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // No schema source at all means GSettings has nothing to read.
    if (source == nullptr) {
        return std::nullopt;
    }
    // GSettings aborts the process on a schema or key that is not installed: look first.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) {
        return std::nullopt;
    }
    std::optional<bool> result;
    if (g_settings_schema_has_key(schema, "color-scheme")) {
        std::unique_ptr<GSettings, GObjectUnref> settings(g_settings_new_full(schema, nullptr, nullptr));
        gchar* value = g_settings_get_string(settings.get(), "color-scheme");
        // A null string is treated as empty, which maps to no preference.
        const std::string_view scheme = value != nullptr ? value : "";
        if (scheme == "prefer-dark") {
            result = true;
        } else if (scheme == "prefer-light") {
            result = false;
        }
        g_free(value);
    }
    // The schema is released on both paths, with or without the key.
    g_settings_schema_unref(schema);
    return result;
}

std::optional<bool> desktop_prefers_dark() {
    if (const auto address = session_bus_address()) {
        // A portal that answers "no preference", fails or times out still lets GNOME's setting
        // decide.
        if (const auto dark = portal_prefers_dark(*address, portal_timeout)) {
            return dark;
        }
    }
    return gnome_prefers_dark();
}

}  // namespace trovik::platform
