/*
 * Tests of the dark-preference lookups against a private bus daemon and a fake settings portal,
 * and of the GNOME setting in the in-memory GSettings backend. PrivateBus starts dbus-daemon on a
 * socket in a temporary folder and returns once it listens. FakePortal connects to that bus from
 * its own thread and main loop, claims the portal's well-known name and answers colour-scheme
 * reads through a supplied function. Each case builds a fresh portal, whose destruction releases
 * the name before the next one claims it. Environment records variables so the session bus
 * address, runtime folder and settings backend can be switched and then restored.
 */
#include "platform/desktop_theme.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace trovik::platform {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// A bus daemon of our own, so the tests never depend on the desktop they run on.
class PrivateBus {
public:
    PrivateBus() {
        // The socket is named "bus" inside the folder, the session bus path under a runtime
        // folder, which lets the runtime folder test find the same daemon.
        const std::string socket = (dir_.path() / "bus").string();
        const auto config = dir_ / "bus.conf";
        test::write_bytes(config, "<busconfig><type>session</type><listen>unix:path=" + socket +
                                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                      "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                      "</busconfig>");
        // The write end becomes descriptor 3 in the daemon, and --print-address=3 writes there
        // once it listens. The blocking read therefore returns only when the daemon is ready, or
        // with 0 if it exits first.
        int ready[2];
        if (::pipe(ready) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        // It warns that it may not raise its file limit; that is no concern of these tests.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string config_arg = "--config-file=" + config.string();
        std::vector<std::string> args = {"dbus-daemon", "--nofork", "--print-address=3", config_arg};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        // The daemon prints its address once it listens.
        char buffer[512];
        const ssize_t got = pid_ > 0 ? ::read(ready[0], buffer, sizeof buffer) : -1;
        ::close(ready[0]);
        // The printed text only signals readiness; the address is built from the known socket
        // path. With no address, tests skip.
        if (got > 0) address_ = "unix:path=" + socket;
    }
    ~PrivateBus() {
        // The daemon is stopped with SIGTERM and then reaped.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::optional<std::string>& address() const { return address_; }
    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<std::string> address_;
};

// Answers org.freedesktop.portal.Settings on the bus, from a thread with its own main loop.
class FakePortal {
public:
    using Answer = std::function<GVariant*(std::string_view method)>;

    // The constructor blocks on the future until the thread has registered the object and asked
    // for the name, so owns_name() is final. loop_ is set before that signal.
    FakePortal(const std::string& address, bool has_read_one, Answer answer) : answer_(std::move(answer)) {
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, address, has_read_one, ready = std::move(ready)]() mutable {
            run(address, has_read_one, ready);
        });
        owned_ = started.get();
    }
    ~FakePortal() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    bool owns_name() const { return owned_; }

private:
    void run(const std::string& address, bool has_read_one, std::promise<bool>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* connection =
            g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        std::string xml = "<node><interface name='org.freedesktop.portal.Settings'>";
        // Without ReadOne, the interface offers only Read, as an older portal does.
        for (const char* method : has_read_one ? std::vector{"ReadOne", "Read"} : std::vector{"Read"}) {
            xml += "<method name='" + std::string(method) +
                   "'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                   "<arg type='v' direction='out'/></method>";
        }
        xml += "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
        guint registration = 0;
        bool owned = false;
        if (connection != nullptr && node != nullptr) {
            registration = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                                             node->interfaces[0], &vtable, this, nullptr, nullptr);
            // Flag 4 asks the bus not to queue the request, so a name still held by another
            // connection fails at once rather than waiting.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                reinterpret_cast<const GVariantType*>("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply != nullptr) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                owned = result == 1;  // primary owner
                g_variant_unref(reply);
            }
        }
        // The promise is fulfilled on every path, including failed connection or registration, so
        // the constructor never waits forever.
        ready.set_value(owned);
        g_main_loop_run(loop_);

        if (connection != nullptr) {
            // Released before closing, so that the next portal of a test can take the name.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply != nullptr) g_variant_unref(reply);
            if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node != nullptr) g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        // The two strings are borrowed from `parameters` ("&s") and need no freeing.
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &space, &key);
        // Any namespace or key but the appearance colour scheme gets the portal's not-found error.
        if (std::string_view(space) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        // The reply is built from the method name, so Read and ReadOne can be shaped differently;
        // the returned floating variant is consumed by this call.
        g_dbus_method_invocation_return_value(invocation, static_cast<FakePortal*>(self)->answer_(method));
    }

    Answer answer_;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    bool owned_ = false;
};

// The portal's answer: ReadOne gives (v) with the number, the older Read (v) with a variant.
FakePortal::Answer scheme(guint32 value) {
    return [value](std::string_view method) {
        // ReadOne wraps the number once. Read wraps it in a second variant inside the tuple's v.
        GVariant* number = g_variant_new_uint32(value);
        return g_variant_new("(v)", method == "Read" ? g_variant_new_variant(number) : number);
    };
}

TEST(DesktopTheme, ReadsTheAppearancePortal) {
    PrivateBus bus;
    if (!bus.address()) GTEST_SKIP() << "dbus-daemon is not installed";
    struct Case {
        const char* what;
        bool has_read_one;
        FakePortal::Answer answer;
        std::optional<bool> expected;
    };
    // 1 means dark and 2 light. 0, an unknown 7 and a string answer all give no preference.
    const std::vector<Case> cases = {
        {"prefers dark", true, scheme(1), true},
        {"prefers light", true, scheme(2), false},
        {"no preference", true, scheme(0), std::nullopt},
        {"unknown value", true, scheme(7), std::nullopt},
        {"older portal without ReadOne", false, scheme(1), true},
        {"older portal, light", false, scheme(2), false},
        {"answer of another type", true,
         [](std::string_view) { return g_variant_new("(v)", g_variant_new_string("dark")); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case has its own portal. Its destructor releases the name so the next case's portal
        // can own it.
        FakePortal portal(*bus.address(), c.has_read_one, c.answer);
        ASSERT_TRUE(portal.owns_name()) << c.what;
        EXPECT_EQ(portal_prefers_dark(*bus.address(), 5s), c.expected) << c.what;
    }
    // Nobody owns the portal's name any more.
    EXPECT_EQ(portal_prefers_dark(*bus.address(), 5s), std::nullopt);
}

TEST(DesktopTheme, NoBusMeansNoAnswer) {
    TempDir dir;
    // A socket that does not exist and an address that does not parse both give no answer within
    // the timeout.
    EXPECT_EQ(portal_prefers_dark("unix:path=" + (dir / "no-bus").string(), 1s), std::nullopt);
    EXPECT_EQ(portal_prefers_dark("not an address", 1s), std::nullopt);
}

class Environment {
public:
    // Every set appends the value it replaces, so setting one variable twice records it twice.
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        // Restoring in reverse order makes the oldest record win. For example,
        // DBUS_SESSION_BUS_ADDRESS set twice gets the bus address back first, then its value
        // before the test.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first, it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(DesktopTheme, FindsTheSessionBusByAddressOrRuntimeFolder) {
    PrivateBus bus;
    if (!bus.address()) GTEST_SKIP() << "dbus-daemon is not installed";
    FakePortal portal(*bus.address(), true, scheme(1));
    ASSERT_TRUE(portal.owns_name());
    Environment environment;
    // The in-memory backend keeps any GSettings read in this test away from stored user settings.
    environment.set("GSETTINGS_BACKEND", "memory");

    environment.set("DBUS_SESSION_BUS_ADDRESS", *bus.address());
    EXPECT_EQ(desktop_prefers_dark(), true);

    // With no address set, the bus is looked for in the runtime folder, which holds the daemon's
    // socket.
    environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    environment.set("XDG_RUNTIME_DIR", bus.folder().string());
    EXPECT_EQ(desktop_prefers_dark(), true);
}

TEST(DesktopTheme, ReadsGnomeColorSchemeWhenItsSchemaIsInstalled) {
    Environment environment;
    environment.set("GSETTINGS_BACKEND", "memory");
    // The lookup with TRUE also searches parent schema sources.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (schema == nullptr || !g_settings_schema_has_key(schema, "color-scheme")) {
        if (schema != nullptr) g_settings_schema_unref(schema);
        // Without the key, the GNOME lookup must give no answer.
        EXPECT_EQ(gnome_prefers_dark(), std::nullopt);
        GTEST_SKIP() << "org.gnome.desktop.interface color-scheme is not installed";
    }
    // Only ever write to the in-memory backend, never to a real desktop's settings.
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool in_memory = std::string_view(g_type_name_from_instance(reinterpret_cast<GTypeInstance*>(backend))) == "GMemorySettingsBackend";
    g_object_unref(backend);
    if (!in_memory) {
        g_settings_schema_unref(schema);
        GTEST_SKIP() << "the settings backend of this process is not the in-memory one";
    }
    // The settings use the default backend and the schema's own path.
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    const std::vector<std::pair<const char*, std::optional<bool>>> cases = {
        {"prefer-dark", true}, {"prefer-light", false}, {"default", std::nullopt}};
    for (const auto& [value, expected] : cases) {
        ASSERT_TRUE(g_settings_set_string(settings, "color-scheme", value));
        EXPECT_EQ(gnome_prefers_dark(), expected) << value;
    }
    // The key is reset so later tests see its default.
    g_settings_reset(settings, "color-scheme");
    g_object_unref(settings);
    g_settings_schema_unref(schema);
}

}  // namespace
}  // namespace trovik::platform
