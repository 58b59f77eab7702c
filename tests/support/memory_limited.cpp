/*
 * Forks a child that caps RLIMIT_DATA at its own current data size plus a given allowance, runs
 * the work, and sends back a one-byte-tagged reply through a pipe. The parent reads the reply to
 * the end, waits for the child, and decodes it. A reply starting with "=" is a finished result,
 * "!" is a thrown exception, and no reply falls back to the wait status to explain how the child
 * ended.
 */
#include "support/memory_limited.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace trovik::test {
namespace {

// The data segment the process has now, from /proc (VmData, in kB).
std::size_t data_bytes_now() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // "VmData:" is seven characters, and stoull skips the spaces and stops at " kB", so
        // "VmData:   20480 kB" gives 20971520 bytes.
        if (line.rfind("VmData:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    }
    // If the line is missing, the result is 0, and the limit becomes extra_bytes alone.
    return 0;
}

void write_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

ChildOutcome run_with_memory_limit(std::size_t extra_bytes, const std::function<std::string()>& work) {
    ChildOutcome outcome;
    int channel[2];
    if (::pipe(channel) != 0) {
        outcome.death = std::string("pipe: ") + std::strerror(errno);
        return outcome;
    }
    // Buffered stdio is flushed before the fork, so the child's copy cannot write the same output
    // a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.death = std::string("fork: ") + std::strerror(errno);
        return outcome;
    }
    if (child == 0) {
        ::close(channel[0]);
        // Measured in the child after the fork, so the allowance counts from what the child itself
        // holds.
        const rlim_t limit = data_bytes_now() + extra_bytes;
        const rlimit bound{limit, limit};
        // With no reply written, exit code 4 is reported as "exited with 4".
        if (::setrlimit(RLIMIT_DATA, &bound) != 0) ::_exit(4);
        std::string reply;
        int code = 0;
        try {
            // The leading tag lets the parent tell a result from a throw even when the work
            // returns an empty string.
            reply = "=" + work();
        } catch (const std::exception& error) {
            reply = std::string("!threw: ") + error.what();
            code = 3;
        } catch (...) {
            reply = "!threw";
            code = 3;
        }
        write_all(channel[1], reply);
        ::close(channel[1]);
        ::_exit(code);
    }
    ::close(channel[1]);
    std::string reply;
    char buffer[4096];
    // The pipe is read to end of file before waitpid, so a reply larger than the pipe buffer
    // cannot stall the child.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!reply.empty() && reply[0] == '=') {
        outcome.finished = true;
        outcome.result = reply.substr(1);
    } else if (!reply.empty()) {
        // The tag is dropped, so a throw reads as "threw: " plus the exception text.
        outcome.death = reply.substr(1);
    } else if (WIFSIGNALED(status)) {
        // The wait status is used only when the child wrote nothing, as when it was killed while
        // allocating.
        outcome.death = "killed by signal " + std::to_string(WTERMSIG(status));
    } else {
        outcome.death = "exited with " + std::to_string(WEXITSTATUS(status));
    }
    return outcome;
}

}  // namespace trovik::test
