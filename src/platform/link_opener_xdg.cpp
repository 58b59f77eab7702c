#include "platform/link_opener.hpp"

#include <cerrno>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trovik::platform {

namespace {

class XdgLinkOpener final : public LinkOpener {
public:
    void open(const std::string& url) override {
        // Built before fork(): the child only spawns and exits.
        std::string program = "xdg-open";
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};

        // Double fork: the opener is adopted by init, so it never waits as our zombie and the
        // window never waits for the browser.
        pid_t child = ::fork();
        if (child == 0) {
            pid_t opener = 0;
            int spawned = ::posix_spawnp(&opener, program.c_str(), nullptr, nullptr, argv, environ);
            ::_exit(spawned == 0 ? 0 : 127);
        }
        if (child < 0) return;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

}  // namespace

LinkOpener& system_link_opener() {
    static XdgLinkOpener opener;
    return opener;
}

}  // namespace trovik::platform
