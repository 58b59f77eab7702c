/*
 * Checks the single-instance guard across processes. Forked children call acquire_single_instance
 * and report what they got through their exit status or a byte on a pipe: the guard, a busy
 * refusal, or an error. The fixture points XDG_RUNTIME_DIR at a fresh temporary folder, so each
 * test gets its own lock file. The last two tests clear or redirect that variable to reach the
 * fallback folder under TMPDIR and the error paths. Each result is read as an expected holding an
 * optional guard: no value means an error, and an empty optional means another holder has the
 * guard.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/child_process.hpp"
#include "support/temp_dir.hpp"

// Passed to posix_spawnp below so that the spawned cat inherits this process's environment.
extern char** environ;

namespace trovik::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr char guard_name[] = "trovik_app_mutex";

// try_in_other_process casts the child's exit status straight back to this type, so the numbers
// must match the child's _exit codes 0, 1 and 2.
enum class Outcome { Held = 0, Busy = 1, Failed = 2 };

// Tries the guard in a separate process, as a second start of the program would.
Outcome try_in_other_process() {
    pid_t child = ::fork();
    if (child == 0) {
        // The child's own call stands for a second start of the program; _exit ends it without
        // running destructors or atexit handlers copied from the test process.
        auto guard = acquire_single_instance(guard_name);
        ::_exit(!guard ? 2 : guard->has_value() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<Outcome>(WEXITSTATUS(status));
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TempDir runtime_;
    // Declared after runtime_ so the folder exists before the variable names it; members are
    // destroyed in reverse, so the variable is restored before the folder goes.
    ScopedEnv env_{{{"XDG_RUNTIME_DIR", runtime_.path().string()}}};
};

TEST_F(SingleInstanceTest, OtherProcessesAreRefusedWhileTheGuardIsHeld) {
    {
        auto first = acquire_single_instance(guard_name);
        ASSERT_TRUE(first.has_value()) << first.error();
        ASSERT_TRUE(first->has_value());
        EXPECT_TRUE(std::filesystem::exists(runtime_ / guard_name));

        // Two tries in a row show that a refused attempt neither frees nor takes the lock.
        EXPECT_EQ(try_in_other_process(), Outcome::Busy);
        EXPECT_EQ(try_in_other_process(), Outcome::Busy);
        // Another open of the lock file in this very process is refused as well.
        auto again = acquire_single_instance(guard_name);
        ASSERT_TRUE(again.has_value());
        EXPECT_FALSE(again->has_value());

        // Moving the guard keeps it held.
        SingleInstanceGuard moved = std::move(**first);
        // The guard now lives in moved; leaving the block destroys moved, first and again, and
        // only after that does another process get Held.
        EXPECT_EQ(try_in_other_process(), Outcome::Busy);
    }
    EXPECT_EQ(try_in_other_process(), Outcome::Held);
}

TEST_F(SingleInstanceTest, OfStartsAtTheSameMomentExactlyOneIsFirst) {
    constexpr int starts = 8;
    // go releases all children at once, results carries one state byte from each child, and done
    // keeps every child alive so the winner holds the guard until all have tried.
    int go[2], results[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < starts; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            ::close(done[1]);
            char byte;
            (void)!::read(go[0], &byte, 1);  // all wake when the write end closes
            auto guard = acquire_single_instance(guard_name);
            // 'e' is an error, 'y' means this child got the guard, and 'n' means it found the
            // guard busy.
            char state = !guard ? 'e' : guard->has_value() ? 'y' : 'n';
            (void)!::write(results[1], &state, 1);
            (void)!::read(done[0], &byte, 1);  // the first keeps holding until all have tried
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    std::string states;
    for (int i = 0; i < starts; ++i) {
        char state = 0;
        ASSERT_EQ(::read(results[0], &state, 1), 1);
        // The bytes arrive in whatever order the children finish, so only the counts are checked.
        states += state;
    }
    ::close(done[1]);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    for (int fd : {results[0], results[1], done[0]}) ::close(fd);
    // With 8 starts, exactly one 'y' and seven 'n' are expected, which also leaves no room for an
    // 'e'.
    EXPECT_EQ(std::count(states.begin(), states.end(), 'y'), 1) << states;
    EXPECT_EQ(std::count(states.begin(), states.end(), 'n'), starts - 1) << states;
}

TEST_F(SingleInstanceTest, AKilledHolderLeavesTheGuardFree) {
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        auto guard = acquire_single_instance(guard_name);
        // 'y' only when the call succeeded and actually returned a guard.
        char state = guard && guard->has_value() ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        char byte;
        (void)!::read(hold[0], &byte, 1);  // until killed
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    // While the holder is alive, another process is refused.
    EXPECT_EQ(try_in_other_process(), Outcome::Busy);

    ::kill(holder, SIGKILL);
    // SIGKILL runs no destructor in the holder; waitpid makes sure the process is gone before the
    // next attempt.
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);

    auto next = acquire_single_instance(guard_name);
    ASSERT_TRUE(next.has_value()) << next.error();
    EXPECT_TRUE(next->has_value());
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotKeepItAlive) {
    // A browser started from the About window may outlive the program.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    pid_t cat = -1;
    {
        auto guard = acquire_single_instance(guard_name);
        ASSERT_TRUE(guard.has_value() && guard->has_value());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        char program[] = "cat";
        char* argv[] = {program, nullptr};
        // cat gets the read end of input as its standard input and has its copy of the write end
        // closed, so it runs until the parent closes input[1].
        ASSERT_EQ(::posix_spawnp(&cat, "cat", &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The guard was dropped at the end of the block while cat was still running; Held shows that
    // the running child does not keep the lock.
    EXPECT_EQ(try_in_other_process(), Outcome::Held);
    ::close(input[0]);
    ::close(input[1]);  // cat ends
    int status = 0;
    ::waitpid(cat, &status, 0);
}

// Unset, empty, named but missing, or not a folder: the lock goes to the private folder.
TEST(SingleInstance, WithoutARuntimeFolderUsesAPrivateFolderInTheTemporaryFolder) {
    // Holds the plain file and the missing path that serve as unusable runtime folders.
    TempDir elsewhere;
    test::write_bytes(elsewhere / "file", "not a folder");
    const std::optional<std::string> runtimes[] = {
        std::nullopt, "", (elsewhere / "missing" / "runtime").string(), (elsewhere / "file").string()};
    for (const auto& runtime : runtimes) {
        const std::string what = runtime.value_or("(unset)");
        TempDir temp;
        ScopedEnv env({{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", temp.path().string()}});
        // Expected fallback: TMPDIR/trovik-<uid>, for example trovik-1000 for user id 1000.
        std::filesystem::path folder = temp / fmt::format("trovik-{}", ::getuid());

        auto guard = acquire_single_instance(guard_name);
        ASSERT_TRUE(guard.has_value()) << what << ": " << guard.error();
        ASSERT_TRUE(guard->has_value()) << what;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << what;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << what;
        // Only the owner may read, write or enter the fallback folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << what;
        EXPECT_TRUE(std::filesystem::exists(folder / guard_name)) << what;
        EXPECT_EQ(try_in_other_process(), Outcome::Busy) << what;
    }
}

TEST(SingleInstance, AFolderThatCannotHoldTheLockIsAnError) {
    TempDir temp;
    // A plain file takes the fallback folder's name, so the fallback folder cannot be made.
    test::write_bytes(temp / fmt::format("trovik-{}", ::getuid()), "not a folder");
    // A runtime folder in which the lock file name is taken by a folder.
    TempDir runtime;
    std::filesystem::create_directory(runtime / std::string(guard_name));
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        int error_number;
    };
    // A folder sitting at the lock's path gives EISDIR; a fallback blocked by a file gives
    // ENOTDIR, both when the runtime variable is unset and when it names a missing folder.
    const Case cases[] = {
        {{{"XDG_RUNTIME_DIR", runtime.path().string()}}, EISDIR},
        {{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temp.path().string()}}, ENOTDIR},
        // The fallback is taken, and its folder is blocked too.
        {{{"XDG_RUNTIME_DIR", (temp / "missing" / "runtime").string()}, {"TMPDIR", temp.path().string()}}, ENOTDIR},
    };
    for (const Case& c : cases) {
        ScopedEnv env(c.env);
        auto guard = acquire_single_instance(guard_name);
        ASSERT_FALSE(guard.has_value());
        EXPECT_NE(guard.error().find("single-instance guard"), std::string::npos) << guard.error();
        // The message must carry the error number in the form "(os error N)".
        EXPECT_NE(guard.error().find(fmt::format("(os error {})", c.error_number)), std::string::npos)
            << guard.error();
    }
}

}  // namespace
}  // namespace trovik::platform
