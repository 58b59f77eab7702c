#pragma once
// Environment and child processes for the tests of start-up and the platform layer.

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trovik::test {

// Sets (or, with nullopt, removes) environment variables of this process for one scope.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& changes);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// What this process writes to its standard error (the descriptor, as GLib and GTK write their
// messages) while the object lives; the descriptor is given back by text().
class StderrCapture {
public:
    StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture();
    // Ends the capture (once) and returns what was written.
    const std::string& text();

private:
    int saved_ = -1;
    int file_ = -1;
    std::string text_;
};

// A program started with this process's environment plus `changes`, stdout and stderr going to
// one pipe.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::optional<std::string>>& changes = {},
                 const std::string& working_dir = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // kills and reaps a child still running

    pid_t pid() const { return pid_; }
    // Waits for the end; the exit code, or 128 + signal number.
    int wait();
    void kill(int signal);
    // Everything printed, read after wait().
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string output_;
};

}  // namespace trovik::test
