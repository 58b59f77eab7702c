#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace trovik::platform {
namespace {

using test::TempDir;

std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicWrite, ReplacesTargetKeepingItsPermissionBits) {
    TempDir dir;
    auto target = dir / "out.txt";
    test::write_bytes(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_file_atomically(target, "new contents"));
    EXPECT_EQ(test::read_bytes(target), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(dir.path()), 1u) << "no temporary file left behind";
}

TEST(AtomicWrite, FailureLeavesNothingAndNamesTheSystemError) {
    TempDir dir;
    auto result = write_file_atomically(dir / "missing-folder" / "out.txt", "x");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("(os error 2)"), std::string::npos) << result.error();
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

TEST(AtomicWrite, UncommittedOutputRemovesItsTemporaryFile) {
    TempDir dir;
    {
        auto output = AtomicOutput::create(dir / "book.xlsx");
        ASSERT_TRUE(output);
        test::write_bytes(output->temporary_path(), "partial");
    }
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// What a library wrote under the temporary path replaces the target only on commit, with the
// replaced file's permission bits.
TEST(AtomicWrite, CommittedOutputReplacesTheTargetKeepingItsPermissionBits) {
    TempDir dir;
    auto kept = dir / "kept.pdf";
    test::write_bytes(kept, "old");
    ::chmod(kept.c_str(), 0644);  // the temporary file starts as 0600
    auto output = AtomicOutput::create(kept);
    ASSERT_TRUE(output) << output.error();
    test::write_bytes(output->temporary_path(), "first");
    EXPECT_EQ(test::read_bytes(kept), "old");
    EXPECT_EQ(entries_in(dir.path()), 2u);
    ASSERT_TRUE(output->commit());
    EXPECT_EQ(test::read_bytes(kept), "first");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(entries_in(dir.path()), 1u);
    EXPECT_FALSE(output->commit()) << "a second commit has nothing left to rename";

    auto missing = AtomicOutput::create(dir / "missing-folder" / "x.pdf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

TEST(ReadFile, ReadsWholeFileAndReportsMissingOnes) {
    TempDir dir;
    std::string bytes(200000, 'a');
    bytes[1234] = '\0';
    test::write_bytes(dir / "f", bytes);
    EXPECT_EQ(read_file(dir / "f").value(), bytes);
    auto missing = read_file(dir / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(read_file(dir.path()));
}

TEST(LossyUtf8, ReplacesMaximalSubparts) {
    struct Case {
        std::string in, out;
    };
    const std::string r = "\xEF\xBF\xBD";
    for (const auto& c : std::initializer_list<Case>{
             {"plain", "plain"},
             {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
             {"\xE9", r},
             {"a\xE2\x82z", "a" + r + "z"},          // truncated three-byte sequence: one U+FFFD
             {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
             {"\xED\xA0\x80", r + r + r},             // surrogate: each byte is replaced
             {"\xC0\xAF", r + r},                     // overlong form
             {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
         }) {
        EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    }
}

TEST(DisplayFileName, ShowsTheLastComponent) {
    EXPECT_EQ(display_file_name("/home/u/Docs/a.pdf"), "a.pdf");
    EXPECT_EQ(display_file_name("a.pdf"), "a.pdf");
    EXPECT_EQ(display_file_name("/home/u/Docs/"), "Docs");
    EXPECT_EQ(display_file_name("/"), "/");
    EXPECT_EQ(display_file_name(std::string("/tmp/\xFF.pdf")), "\xEF\xBF\xBD.pdf");
}

}  // namespace
}  // namespace trovik::platform
