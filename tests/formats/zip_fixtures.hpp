#pragma once
// ZIP archives written in the tests with libarchive's writer.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace trovik::test {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;  // name, content

// `compression` is "store" or "deflate".
void write_zip(const std::filesystem::path& path, const ZipMembers& members, const std::string& compression);

}  // namespace trovik::test
