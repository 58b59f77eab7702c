/*
 * Runs a test body in a forked child under an RLIMIT_AS bound and a 240-second alarm, and hands
 * back the child's exit status with the string the body produced. The body's report travels back
 * through a pipe that the parent drains to end of file before it waits. make_device makes a
 * character device node with major number 1 in a test folder.
 */
#include "support/bounded_child.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace trovik::test {

namespace {

// The address space this process holds, as the kernel counts it against RLIMIT_AS.
std::size_t address_space_in_use() {
    // The first field of statm is the total program size in pages, so 50000 pages at 4096 bytes
    // each gives 204800000 bytes.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // On a write error the child stops writing, and the parent sees a shortened report.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ChildRun run_in_bounded_child(std::size_t headroom, const std::function<std::string()>& body) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    // Measured in the parent just before fork, so the child starts with the same mappings: 300 MB
    // in use plus 64 MB of headroom gives a 364 MB bound.
    const std::size_t limit = address_space_in_use() + headroom;
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(pipefd[0]);
        const rlimit bound{limit, limit};
        // The parent sees status 125 when the bound cannot be set, apart from the body's 0 or 1.
        if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(125);
        ::alarm(240);
        int status = 0;
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("threw: ") + error.what();
            // Only std::exception is caught here.
            status = 1;
        }
        write_all(pipefd[1], report);
        ::_exit(status);
    }
    ::close(pipefd[1]);
    // The parent closed its write end above, so the read loop ends when the child exits and closes
    // its own.
    ChildRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0) run.report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal is reported as 128 plus its number, so a child ended by SIGALRM (14) gives 142.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

bool make_device(const std::filesystem::path& path, const std::string& which) {
    // The numbers Linux gives its memory devices.
    const unsigned minor = which == "null" ? 3 : which == "zero" ? 5 : 8;
    // "null" maps to minor 3, "zero" to 5, and any other name to 8; mknod needs privilege, so a
    // failure returns false.
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0;
}

}  // namespace trovik::test
