/*
 * Forks a child that sets address-space and CPU-time limits, runs the work, and writes its string
 * result to a pipe. The parent reads until end of file, retrying interrupted calls, then waits and
 * records how the child ended. In a sanitizer build the memory limit is not set.
 */
#include "support/limited_child.hpp"

#include <cerrno>
#include <exception>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {

LimitedOutcome run_bounded(const std::function<std::string()>& work, std::size_t address_space, unsigned cpu_seconds) {
    int channel[2];
    // A pipe or fork failure returns a default outcome: exited false, signal 0, and an empty
    // result.
    if (::pipe(channel) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(channel[0]);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit memory{address_space, address_space};
        ::setrlimit(RLIMIT_AS, &memory);
#else
        (void)address_space;
#endif
        // Past the CPU limit the kernel sends SIGXCPU; the hard limit is the same value.
        const rlimit cpu{cpu_seconds, cpu_seconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            // A thrown exception is still reported with exit code 0, so exited stays true and the
            // text carries the failure.
            result = std::string("exception: ") + error.what();
        }
        for (std::size_t written = 0; written < result.size();) {
            const ssize_t n = ::write(channel[1], result.data() + written, result.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    LimitedOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A nonzero exit code also counts as not exited, with signal left at 0.
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

}  // namespace trovik::test
