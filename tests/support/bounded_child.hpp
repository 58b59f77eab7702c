#pragma once
// A piece of a test run in a child process with bounded memory: a run that would take the
// machine's memory, or wait for ever, ends there instead of in the test process.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace trovik::test {

struct ChildRun {
    int status = -1;     // the exit code, or 128 + the signal that ended the child
    std::string report;  // what the body returned
};

// Runs `body` in a forked child whose address space may grow by `headroom` bytes beyond what
// this process holds at the fork (an allocation past it fails as on a full machine). An alarm
// ends a child still running after a few minutes. The report is what `body` returned, or
// "threw: {what}" (status 1).
ChildRun run_in_bounded_child(std::size_t headroom, const std::function<std::string()>& body);

// Creates a device node (mknod) in a test's scratch folder: "zero", "random" or "null". False
// where the test may not make devices (not root).
bool make_device(const std::filesystem::path& path, const std::string& which);

}  // namespace trovik::test
