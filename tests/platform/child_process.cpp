/*
 * Test helpers that start programs and change process-wide state for one scope. StderrCapture
 * points descriptor 2 at an unlinked temporary file until text() puts back the saved descriptor
 * and reads the file. ScopedEnv records each variable's prior value and restores it on
 * destruction. ChildProcess uses a ScopedEnv only around the spawn, so the changes reach the
 * child's copy of the environment and are undone in this process. It joins the child's stdout and
 * stderr in one pipe, which wait() drains to its end before reaping.
 */
#include "platform/child_process.hpp"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trovik::test {

namespace {

void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::optional<std::string> current(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

StderrCapture::StderrCapture() {
    // Output still buffered by stdio is flushed first so it goes to the old stderr, not the file.
    std::fflush(stderr);
    char name[] = "/tmp/trovik-stderr-XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0) return;
    ::unlink(name);
    // The name was unlinked at once, so the file vanishes when closed. Descriptor 2 is duplicated
    // before dup2 replaces it, so text() can restore it.
    saved_ = ::dup(2);
    ::dup2(file_, 2);
}

// Ending the capture here restores stderr even when text() was never called.
StderrCapture::~StderrCapture() { text(); }

const std::string& StderrCapture::text() {
    // file_ is negative when mkstemp failed or the capture has already ended; either way the text
    // gathered so far is returned.
    if (file_ < 0) return text_;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    ::lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(file_, buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<std::size_t>(n));
    ::close(file_);
    file_ = -1;
    return text_;
}

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& changes) {
    for (const auto& [name, value] : changes) {
        // The value before the change is saved before apply runs; the destructor applies these
        // saved values, unsetting variables that were absent.
        saved_[name] = current(name);
        apply(name, value);
    }
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) apply(name, value);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& changes,
                           const std::string& working_dir) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child. The dup2 file actions then give the child plain
    // copies on 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    // posix_spawnp takes non-const char*, so the arguments are copied into strings that can be
    // pointed into.
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    int spawned;
    {
        ScopedEnv env(changes);
        spawned = ::posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, arg_pointers.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_fd_ = fds[0];
    if (spawned != 0) {
        ::close(out_fd_);
        throw std::runtime_error("cannot start " + args[0]);
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (out_fd_ >= 0) ::close(out_fd_);
}

int ChildProcess::wait() {
    // The pipe is read to end-of-file before waitpid, so a child that fills the pipe is not left
    // blocked. Both calls are retried when interrupted by a signal.
    if (!reaped_) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
            if (n > 0) {
                output_.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // A child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

void ChildProcess::kill(int signal) {
    // After reaping, the pid may belong to another process, so no signal is sent.
    if (!reaped_) ::kill(pid_, signal);
}

}  // namespace trovik::test
