#pragma once
// Work run in a child process under limits the test sets, so that a fault of the work (an
// abort, memory exhausted, a loop) shows as an outcome instead of ending or stalling the tests.

#include <cstddef>
#include <functional>
#include <string>

namespace trovik::test {

struct LimitedOutcome {
    bool exited = false;  // returned normally, rather than killed by a signal
    int signal = 0;       // the signal that ended it, when it did not exit
    std::string result;   // what the work returned
};

// Runs `work` in a forked child whose address space is limited to `address_space` bytes (not in
// the sanitizer build, whose shadow memory alone passes any such limit) and whose processor
// time is limited to `cpu_seconds`.
LimitedOutcome run_bounded(const std::function<std::string()>& work, std::size_t address_space,
                         unsigned cpu_seconds = 300);

}  // namespace trovik::test
