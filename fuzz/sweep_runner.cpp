// The sweep's fork server: runs trovik-bench operations, each in a child forked from this one
// process, so a run costs the operation and not the loading of every shared library again.
// Each line on stdin is one run, its fields separated by tabs: the time limit in seconds, then
// trovik-bench's arguments. Each run answers one line on stdout:
//   exit CODE PEAK_KB | signal NUMBER PEAK_KB | timeout SECONDS PEAK_KB
// The child's stderr goes to the file named by the one argument, written anew for every run.
// A child may write at most 1 GiB to one file and map at most 3 GiB.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int trovik_bench_main(int argc, char** argv);

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

[[noreturn]] void run_child(std::vector<std::string>& args, unsigned seconds, const char* stderr_path) {
    const rlimit file{rlim_t{1} << 30, rlim_t{1} << 30};
    const rlimit space{rlim_t{3} << 30, rlim_t{3} << 30};
    setrlimit(RLIMIT_FSIZE, &file);
    setrlimit(RLIMIT_AS, &space);
    const int null = open("/dev/null", O_RDWR);
    const int err = open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    static char program[] = "trovik-bench";
    argv.push_back(program);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    alarm(seconds);
    std::exit(trovik_bench_main(static_cast<int>(argv.size() - 1), argv.data()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: trovik-sweep-runner STDERR_FILE < runs\n", stderr);
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> args = fields(line);
        if (args.size() < 2) {
            std::cout << "exit 2 0" << std::endl;
            continue;
        }
        const unsigned seconds = static_cast<unsigned>(std::strtoul(args[0].c_str(), nullptr, 10));
        args.erase(args.begin());
        const pid_t child = fork();
        if (child < 0) {
            std::cout << "exit 127 0" << std::endl;
            continue;
        }
        if (child == 0) run_child(args, seconds, argv[1]);
        int status = 0;
        rusage usage{};
        while (wait4(child, &status, 0, &usage) < 0) {
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            std::cout << "timeout " << seconds;
        } else if (WIFSIGNALED(status)) {
            std::cout << "signal " << WTERMSIG(status);
        } else {
            std::cout << "exit " << WEXITSTATUS(status);
        }
        std::cout << ' ' << usage.ru_maxrss << std::endl;
    }
    return 0;
}
