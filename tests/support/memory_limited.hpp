#pragma once
// Work run in a child process whose memory the test bounds, so that a file that would exhaust
// the machine ends the child, not the test run.

#include <cstddef>
#include <functional>
#include <string>

namespace trovik::test {

struct ChildOutcome {
    bool finished = false;   // the work returned (rather than the child dying or throwing)
    std::string result;      // what the work returned
    std::string death;       // otherwise: how the child ended
};

// Runs `work` in a forked child that may allocate at most `extra_bytes` beyond what it holds
// when it starts (RLIMIT_DATA, which counts heap and anonymous mappings alike).
ChildOutcome run_with_memory_limit(std::size_t extra_bytes, const std::function<std::string()>& work);

}  // namespace trovik::test
