// The real program: the single-instance guard and the exit codes of start-up.
#ifdef TROVIK_EXE

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/child_process.hpp"
#include "platform/single_instance.hpp"
#include "platform/x_display.hpp"
#include "support/temp_dir.hpp"

namespace trovik::test {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

class StartupTest : public ::testing::Test {
protected:
    // Everything the program touches is private to the test.
    Env private_env(bool with_display) const {
        Env env{{"XDG_RUNTIME_DIR", runtime_.path().string()},
                {"XDG_DATA_HOME", (home_ / "data").string()},
                {"XDG_CONFIG_HOME", (home_ / "config").string()},
                {"XDG_CACHE_HOME", (home_ / "cache").string()},
                {"HOME", home_.path().string()},
                {"GSETTINGS_BACKEND", "memory"},
                {"LIBGL_ALWAYS_SOFTWARE", "1"},
                {"WAYLAND_DISPLAY", std::nullopt}};
        if (!with_display) env["DISPLAY"] = std::nullopt;
        return env;
    }
    std::optional<platform::SingleInstanceGuard> take_guard() const {
        ScopedEnv env({{"XDG_RUNTIME_DIR", runtime_.path().string()}});
        auto guard = platform::acquire_single_instance("trovik_app_mutex");
        EXPECT_TRUE(guard.has_value()) << guard.error();
        return guard ? std::move(*guard) : std::nullopt;
    }
    // Starts the program and waits for its end.
    std::pair<int, std::string> run_program(const Env& env) const {
        ChildProcess program({TROVIK_EXE}, env, work_.path().string());
        int code = program.wait();
        return {code, program.output()};
    }

    TempDir runtime_;
    TempDir home_;
    TempDir work_;
};

TEST_F(StartupTest, ASecondStartEndsAtOnceWithNoWindow) {
    auto running = take_guard();
    ASSERT_TRUE(running.has_value());
    // No display is given: a start that went past the guard would fail to open its window.
    auto [code, output] = run_program(private_env(false));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "");
}

TEST_F(StartupTest, AWindowSystemFailureIsReportedWithExitCodeOne) {
    auto [code, output] = run_program(private_env(false));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output.rfind("Error: Could not start the window system: ", 0), 0u) << output;
    EXPECT_EQ(output.back(), '\n');
    // The guard is given up on the way out.
    EXPECT_TRUE(take_guard().has_value());
    // The settings file is neither read into being nor written.
    EXPECT_FALSE(std::filesystem::exists(work_ / "trovikconfig.json"));
}

TEST_F(StartupTest, AGuardThatCannotBeCreatedEndsWithExitCode101) {
    // The lock file's name is taken by a folder.
    std::filesystem::create_directory(runtime_ / "trovik_app_mutex");
    auto [code, output] = run_program(private_env(false));
    EXPECT_EQ(code, 101);
    EXPECT_NE(output.find("single-instance guard"), std::string::npos) << output;
    EXPECT_NE(output.find("(os error 21)"), std::string::npos) << output;
}

TEST_F(StartupTest, AMissingRuntimeFolderFallsBackToThePrivateTemporaryFolder) {
    Env env = private_env(false);
    env["XDG_RUNTIME_DIR"] = (runtime_ / "missing" / "folder").string();
    env["TMPDIR"] = (home_ / "tmp").string();
    std::filesystem::create_directory(home_ / "tmp");
    // Past the guard, the start fails only for want of a display.
    auto [code, output] = run_program(env);
    EXPECT_EQ(code, 1) << output;
    EXPECT_TRUE(std::filesystem::exists(home_ / "tmp" / fmt::format("trovik-{}", ::getuid()) / "trovik_app_mutex"));
}

TEST_F(StartupTest, OnlyTheFirstOfTwoRunningStartsOpensAWindowAndAKilledOneFreesTheGuard) {
    if (!hold_x_display()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    ChildProcess first({TROVIK_EXE}, private_env(true), work_.path().string());
    // Wait until the first instance holds the guard (or has ended).
    bool held = false;
    for (int attempt = 0; attempt < 600 && !held; ++attempt) {
        held = !take_guard().has_value();
        int status = 0;
        ASSERT_EQ(::waitpid(first.pid(), &status, WNOHANG), 0) << "the first instance ended early";
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held);

    auto [code, output] = run_program(private_env(true));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "");
    int status = 0;
    EXPECT_EQ(::waitpid(first.pid(), &status, WNOHANG), 0) << "the first instance is still running";

    first.kill(SIGKILL);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
    EXPECT_TRUE(take_guard().has_value());
}

}  // namespace
}  // namespace trovik::test

#endif
