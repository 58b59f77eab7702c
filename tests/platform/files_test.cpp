#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <fmt/format.h>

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

// Pieces written into an OutputFile replace the target, through a link, only on commit.
TEST(AtomicWrite, OutputFileReplacesTheTargetOnlyWhenCommitted) {
    TempDir links, files;
    auto real = files / "real.pdf";
    test::write_bytes(real, "old");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, links / "link.pdf");
    {
        auto dropped = OutputFile::create(links / "link.pdf");
        ASSERT_TRUE(dropped) << dropped.error();
        ASSERT_TRUE(dropped->write("never"));
        EXPECT_EQ(entries_in(files.path()), 2u);
    }
    EXPECT_EQ(entries_in(files.path()), 1u) << "a dropped output leaves no temporary file";

    auto output = OutputFile::create(links / "link.pdf");
    ASSERT_TRUE(output) << output.error();
    ASSERT_TRUE(output->write("first "));
    ASSERT_TRUE(output->write(std::string(200000, 'x')));
    ASSERT_TRUE(output->write(" last"));
    EXPECT_EQ(test::read_bytes(real), "old");
    OutputFile moved = std::move(*output);
    ASSERT_TRUE(moved.commit());
    EXPECT_EQ(test::read_bytes(real), "first " + std::string(200000, 'x') + " last");
    EXPECT_TRUE(std::filesystem::is_symlink(links / "link.pdf"));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(files.path()), 1u);
    EXPECT_FALSE(moved.write("late")) << "a committed output takes no more bytes";
    EXPECT_FALSE(moved.commit());
    EXPECT_FALSE(output->commit()) << "the moved-from output owns nothing";

    auto missing = OutputFile::create(files / "missing-folder" / "x.pdf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// Runs `body` as a user without root's right to write any file (in a child when this process
// is root); true when it returned true.
bool as_unprivileged_user(const std::function<bool()>& body) {
    if (::geteuid() != 0) return body();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AtomicWrite, WritesThroughSymbolicLinksBesideTheirTarget) {
    TempDir links, files;
    auto real = files / "real.txt";
    test::write_bytes(real, "old");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, links / "absolute.txt");
    // A chain: relative link -> absolute link -> file.
    std::filesystem::create_symlink("absolute.txt", links / "relative.txt");
    ASSERT_TRUE(write_file_atomically(links / "relative.txt", "through two links"));
    EXPECT_TRUE(std::filesystem::is_symlink(links / "relative.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(links / "absolute.txt"));
    EXPECT_EQ(test::read_bytes(real), "through two links");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(links.path()), 2u);
    EXPECT_EQ(entries_in(files.path()), 1u);

    auto output = AtomicOutput::create(links / "absolute.txt");
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->temporary_path().parent_path(), files.path()) << "the temporary file lies beside the target";
    test::write_bytes(output->temporary_path(), "committed");
    ASSERT_TRUE(output->commit());
    EXPECT_TRUE(std::filesystem::is_symlink(links / "absolute.txt"));
    EXPECT_EQ(test::read_bytes(real), "committed");

    // A dangling link makes the file it names.
    std::filesystem::create_symlink(files / "new.txt", links / "dangling.txt");
    ASSERT_TRUE(write_file_atomically(links / "dangling.txt", "new"));
    EXPECT_EQ(test::read_bytes(files / "new.txt"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(links / "dangling.txt"));

    std::filesystem::create_symlink("loop-b", links / "loop-a");
    std::filesystem::create_symlink("loop-a", links / "loop-b");
    auto looped = write_file_atomically(links / "loop-a", "x");
    ASSERT_FALSE(looped);
    EXPECT_NE(looped.error().find(fmt::format("(os error {})", ELOOP)), std::string::npos) << looped.error();
}

TEST(AtomicWrite, RefusesTargetsThatCannotBeWritten) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);  // the folder takes new files from anyone
    auto locked = dir / "locked.pdf";
    test::write_bytes(locked, "keep me");
    ::chmod(locked.c_str(), 0444);
    std::filesystem::create_symlink(locked, dir / "link.pdf");
    EXPECT_TRUE(as_unprivileged_user([&] {
        for (const auto& target : {locked, dir / "link.pdf"}) {
            auto written = write_file_atomically(target, "x");
            auto output = AtomicOutput::create(target);
            if (written || output) return false;
            if (written.error() != "Permission denied (os error 13)" || output.error() != written.error()) return false;
        }
        return true;
    }));
    EXPECT_EQ(test::read_bytes(locked), "keep me");
    EXPECT_EQ(entries_in(dir.path()), 2u) << "no temporary file left behind";

    std::filesystem::create_directory(dir / "folder.pdf");
    auto folder = write_file_atomically(dir / "folder.pdf", "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), fmt::format("Is a directory (os error {})", EISDIR));
}

TEST(AtomicWrite, TemporaryFilesSayWhatTheyAre) {
    TempDir dir;
    for (const std::string& name : {std::string("out.pdf"), std::string(250, 'n') + ".pdf"}) {
        auto output = AtomicOutput::create(dir / name);
        ASSERT_TRUE(output) << output.error();
        std::string temporary = output->temporary_path().filename().string();
        EXPECT_TRUE(temporary.starts_with(".")) << temporary;
        EXPECT_TRUE(temporary.ends_with(".trovik-partial")) << temporary;
        EXPECT_LE(temporary.size(), 255u);
        ASSERT_TRUE(output->commit());
        EXPECT_EQ(test::read_bytes(dir / name), "");
    }
}

// A child holds a temporary file in flight when the signal comes: the file goes, and the child
// ends as the signal ends a program.
TEST(AtomicWrite, TerminatingSignalsRemoveTemporaryFilesInFlight) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            auto first = AtomicOutput::create(dir / "a.pdf");
            auto second = AtomicOutput::create(dir / "b.xlsx");
            auto third = OutputFile::create(dir / "c.txt");
            if (!first || !second || !third || !third->write("in flight")) ::_exit(2);
            test::write_bytes(first->temporary_path(), std::string(100000, 'x'));
            if (::write(ready[1], "r", 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(entries_in(dir.path()), 3u);
        ::kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(entries_in(dir.path()), 0u) << "signal " << signal_number;
    }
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

TEST(PathText, GivesTheNameAsItsOwnBytes) {
    for (const std::string& name : {std::string("/home/u/Gr\xC3\xBC\xC3\x9F" "e.pdf"), std::string("/tmp/\xFF.pdf"),
                                    std::string("rel/a b.txt"), std::string()}) {
        EXPECT_EQ(path_text(std::filesystem::path(name)), name);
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
