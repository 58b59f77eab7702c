// Every fuzz corpus file and every regression file a fuzzer found, through the entry its target
// drives: each must be handled without a crash and without a fault the entry checks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/entries.hpp"
#include "support/temp_dir.hpp"

namespace trovik::fuzz {
namespace {

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, CorpusAndFindingsAreHandled) {
    const std::filesystem::path root = std::filesystem::path(TROVIK_SOURCE_DIR) / "fuzz";
    std::size_t replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        for (const auto& file : files_in(root / kind / std::string(GetParam().name))) {
            std::string fault = GetParam().run(test::read_bytes(file));
            EXPECT_EQ(fault, "") << file;
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no corpus for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(targets()),
                         [](const testing::TestParamInfo<Target>& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace trovik::fuzz
