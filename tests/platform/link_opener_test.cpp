#include "platform/link_opener.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/child_process.hpp"
#include "support/temp_dir.hpp"

namespace trovik::platform {
namespace {

using test::TempDir;

TEST(LinkOpener, StartsTheDesktopOpenerWithTheAddressAsItsOnlyArgument) {
    // A stand-in opener first on PATH writes down the arguments it was given.
    TempDir bin;
    std::filesystem::path seen = bin / "seen";
    test::write_bytes(bin / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + seen.string() + ".part\"\nmv \"" +
                          seen.string() + ".part\" \"" + seen.string() + "\"\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    test::ScopedEnv env({{"PATH", bin.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});

    // Characters a shell would act on reach the opener untouched.
    const std::string url = "https://example.org/donate?a=1&b=$(touch pwned);c='x' \"y\"|z";
    system_link_opener().open(url);

    // The opener is not our child: nothing is left to reap, and no zombie stays behind.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    for (int i = 0; i < 400 && !std::filesystem::exists(seen); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(std::filesystem::exists(seen)) << "the opener was not started";
    EXPECT_EQ(test::read_bytes(seen), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

}  // namespace
}  // namespace trovik::platform
