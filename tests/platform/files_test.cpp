/*
 * Tests the file helpers: whole-file atomic writes, `AtomicOutput` (a temporary path that another
 * library fills, then `commit` renames it over the target), `OutputFile` (pieces written in order,
 * then committed), `AtomicBatch`, and reading through `read_file` and `InputFile`, plus the
 * path-text helpers. Each test works in a fresh `TempDir`, and `entries_in` counts what is left
 * there to show whether a temporary file was left behind. The order is always create, write, then
 * commit; an output dropped before commit must remove its temporary file. Tests that need another
 * user or a signal run the code in a forked child.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "support/bounded_child.hpp"
#include "support/temp_dir.hpp"

namespace trovik::platform {
namespace {

using test::TempDir;

// Counts the entries directly in `folder`, without recursing. `directory_iterator` lists dot-files
// too, so the hidden temporary files count.
std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// The target starts at 0640, so a kept mode cannot come from the temporary file's own default
// mode. A count of 1 shows the temporary file was renamed over the target rather than left beside
// it.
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
    // The parent folder does not exist, so the error carries errno 2 (ENOENT), and the folder
    // stays empty because no temporary file was ever made.
    auto result = write_file_atomically(dir / "missing-folder" / "out.txt", "x");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("(os error 2)"), std::string::npos) << result.error();
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

TEST(AtomicWrite, UncommittedOutputRemovesItsTemporaryFile) {
    TempDir dir;
    {
        // The output goes out of scope without `commit`, so its destructor must delete the partial
        // temporary file.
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
    // Two entries: the untouched target and the temporary file beside it.
    EXPECT_EQ(entries_in(dir.path()), 2u);
    ASSERT_TRUE(output->commit());
    EXPECT_EQ(test::read_bytes(kept), "first");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(entries_in(dir.path()), 1u);
    // The rename already consumed the temporary path.
    EXPECT_FALSE(output->commit()) << "a second commit has nothing left to rename";

    // `create` itself fails when the folder is missing, before any library gets a path to write
    // to.
    auto missing = AtomicOutput::create(dir / "missing-folder" / "x.pdf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

// Pieces written into an OutputFile replace the target, through a link, only on commit.
TEST(AtomicWrite, OutputFileReplacesTheTargetOnlyWhenCommitted) {
    // Links and files live in separate folders, so counting `files` shows that the temporary file
    // sits next to the real target and not next to the link.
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
    // Dropping an uncommitted `OutputFile` deletes its temporary file.
    EXPECT_EQ(entries_in(files.path()), 1u) << "a dropped output leaves no temporary file";

    auto output = OutputFile::create(links / "link.pdf");
    ASSERT_TRUE(output) << output.error();
    ASSERT_TRUE(output->write("first "));
    // 200000 bytes in one piece, between two small ones, to show that large writes are stored
    // whole and in order.
    ASSERT_TRUE(output->write(std::string(200000, 'x')));
    ASSERT_TRUE(output->write(" last"));
    EXPECT_EQ(test::read_bytes(real), "old");
    // The move hands over the temporary file. The moved-from `output` is checked later to show it
    // can no longer commit.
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
    // A non-root user already lacks the override, so the body runs in this process.
    if (::geteuid() != 0) return body();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group is dropped before the user, because after `setuid` the process could no longer
        // change its group. Exit code 3 marks a failed drop, so it cannot pass as success.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts; a body returning false (1), a failed drop (3) or a
    // signal death all give false.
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
    // Both hops of the chain must be resolved, so the write lands on `real.txt` while both links
    // stay links.
    ASSERT_TRUE(write_file_atomically(links / "relative.txt", "through two links"));
    EXPECT_TRUE(std::filesystem::is_symlink(links / "relative.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(links / "absolute.txt"));
    EXPECT_EQ(test::read_bytes(real), "through two links");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The `links` folder holds only its two links, so no temporary file was placed beside a link.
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

    // Two links that name each other never resolve, and the failure reports ELOOP.
    std::filesystem::create_symlink("loop-b", links / "loop-a");
    std::filesystem::create_symlink("loop-a", links / "loop-b");
    auto looped = write_file_atomically(links / "loop-a", "x");
    ASSERT_FALSE(looped);
    EXPECT_NE(looped.error().find(fmt::format("(os error {})", ELOOP)), std::string::npos) << looped.error();
}

// The folder is made writable by anyone, so the unprivileged user could create a temporary file
// there. Any refusal must therefore come from the target's own 0444 bits.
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
            // Both the one-shot write and `create` must fail, directly and through the link, with
            // the same EACCES text.
            if (written || output) return false;
            if (written.error() != "Permission denied (os error 13)" || output.error() != written.error()) return false;
        }
        return true;
    }));
    EXPECT_EQ(test::read_bytes(locked), "keep me");
    // Only the locked file and its link remain.
    EXPECT_EQ(entries_in(dir.path()), 2u) << "no temporary file left behind";

    std::filesystem::create_directory(dir / "folder.pdf");
    // A folder in the target's place is refused with EISDIR.
    auto folder = write_file_atomically(dir / "folder.pdf", "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), fmt::format("Is a directory (os error {})", EISDIR));
}

TEST(AtomicWrite, TemporaryFilesSayWhatTheyAre) {
    TempDir dir;
    // The second name is 254 characters. With the "." prefix and the ".trovik-partial" suffix, an
    // unshortened temporary name would be 1 + 254 + 15 = 270 characters, over the 255-byte limit
    // checked below.
    for (const std::string& name : {std::string("out.pdf"), std::string(250, 'n') + ".pdf"}) {
        auto output = AtomicOutput::create(dir / name);
        ASSERT_TRUE(output) << output.error();
        std::string temporary = output->temporary_path().filename().string();
        EXPECT_TRUE(temporary.starts_with(".")) << temporary;
        EXPECT_TRUE(temporary.ends_with(".trovik-partial")) << temporary;
        EXPECT_LE(temporary.size(), 255u);
        ASSERT_TRUE(output->commit());
        // Committing with nothing written leaves an empty target.
        EXPECT_EQ(test::read_bytes(dir / name), "");
    }
}

// A child holds a temporary file in flight when the signal comes: the file goes, and the child
// ends as the signal ends a program.
TEST(AtomicWrite, TerminatingSignalsRemoveTemporaryFilesInFlight) {
    // Each signal gets a fresh folder and a fresh child.
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        // The child writes one byte to this pipe only after all three temporary files exist, so
        // the kill cannot arrive before they are made.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            auto first = AtomicOutput::create(dir / "a.pdf");
            auto second = AtomicOutput::create(dir / "b.xlsx");
            auto third = OutputFile::create(dir / "c.txt");
            // Exit code 2 marks a setup failure. It differs from a signal death, which the
            // assertions below require.
            if (!first || !second || !third || !third->write("in flight")) ::_exit(2);
            test::write_bytes(first->temporary_path(), std::string(100000, 'x'));
            if (::write(ready[1], "r", 1) != 1) ::_exit(2);
            // The child sleeps until a signal ends it.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // The three temporary files exist; their targets were never made.
        EXPECT_EQ(entries_in(dir.path()), 3u);
        ::kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must die from the signal itself, not exit normally after cleaning up.
        ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(entries_in(dir.path()), 0u) << "signal " << signal_number;
    }
}

TEST(ReadFile, ReadsWholeFileAndReportsMissingOnes) {
    TempDir dir;
    // A NUL byte in the middle shows the read does not stop at the first zero byte.
    std::string bytes(200000, 'a');
    bytes[1234] = '\0';
    test::write_bytes(dir / "f", bytes);
    EXPECT_EQ(read_file(dir / "f").value(), bytes);
    auto missing = read_file(dir / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // Reading a folder fails.
    EXPECT_FALSE(read_file(dir.path()));
}

// Inputs are taken only as regular files: a device is read without end, a FIFO with no writer
// waits for ever. Each is refused at once, with its path and what it is.
TEST(InputFile, OnlyRegularFilesAreTakenAndNoneIsWaitedOn) {
    TempDir dir;
    std::vector<std::pair<std::filesystem::path, std::string>> refused;
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    refused.emplace_back(dir / "pipe.pdf", "a FIFO");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket.txt").string();
    // The socket path must fit in `sun_path`; a long temporary-folder path would not bind.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    refused.emplace_back(dir / "socket.txt", "a socket");
    // Device nodes can only be made in some environments, so those cases are added only when both
    // nodes exist.
    const bool devices = test::make_device(dir / "zero", "zero") && test::make_device(dir / "random", "random");
    if (devices) {
        std::filesystem::create_symlink(dir / "zero", dir / "zero-link.pdf");
        refused.emplace_back(dir / "zero", "a character device");
        refused.emplace_back(dir / "random", "a character device");
        refused.emplace_back(dir / "zero-link.pdf", "a character device");
    }
    for (const auto& [path, kind] : refused) {
        const std::string expected = fmt::format("{} is not a regular file ({})", display_path(path), kind);
        auto opened = InputFile::open(path);
        ASSERT_FALSE(opened) << path;
        EXPECT_EQ(opened.error(), expected);
        auto read = read_file(path);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error(), expected);
    }
    ::close(listener);
    auto folder = InputFile::open(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
    // The skip comes last, so the FIFO, socket and folder cases have already been checked.
    if (!devices) GTEST_SKIP() << "no device nodes can be made here";
}

// A file is read as far as the size it had when it was opened, however it grows meanwhile.
TEST(InputFile, ReadsAsFarAsTheSizeItHadWhenOpened) {
    TempDir dir;
    test::write_bytes(dir / "f", "0123456789");
    auto file = InputFile::open(dir / "f");
    ASSERT_TRUE(file) << file.error();
    // The size is fixed at open as 10 bytes, before the file grows to 21.
    EXPECT_EQ(file->size(), 10u);
    {
        std::ofstream more(dir / "f", std::ios::binary | std::ios::app);
        more << "grown since";
    }
    char piece[8] = {};
    // Reading 8 bytes from offset 6 returns 10 - 6 = 4, stopping at the size seen at open.
    EXPECT_EQ(file->read_at(6, piece, sizeof piece).value(), 4u);
    EXPECT_EQ(std::string(piece, 4), "6789");
    // At offset 10 nothing is left within that size, so 0 bytes come back.
    EXPECT_EQ(file->read_at(10, piece, sizeof piece).value(), 0u);
    EXPECT_EQ(file->read_all().value(), "0123456789");
    // Through a link, like any regular file.
    std::filesystem::create_symlink(dir / "f", dir / "link");
    // A new `read_file` opens the file afresh and sees all 21 bytes.
    EXPECT_EQ(read_file(dir / "link").value(), "0123456789grown since");
}

// An output that is a device or a FIFO, or a link to one, is refused before anything is written:
// a rename would put a regular file in its place.
TEST(AtomicWrite, AnOutputThatIsNotARegularFileIsRefusedAndLeftAsItWas) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    // The FIFO case runs everywhere; the device cases below depend on `make_device`.
    std::vector<std::pair<std::filesystem::path, std::string>> targets{{dir / "pipe.pdf", "a FIFO"}};
    const bool devices = test::make_device(dir / "null.pdf", "null");
    if (devices) {
        std::filesystem::create_symlink("null.pdf", dir / "link.pdf");
        targets.emplace_back(dir / "null.pdf", "a character device");
        targets.emplace_back(dir / "link.pdf", "a character device");
    }
    for (const auto& [target, kind] : targets) {
        const std::string expected = fmt::format("{} is not a regular file ({})", display_path(target), kind);
        auto written = write_file_atomically(target, "bytes");
        ASSERT_FALSE(written) << target;
        EXPECT_EQ(written.error(), expected);
        auto output = OutputFile::create(target);
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error(), expected);
        auto reserved = AtomicOutput::create(target);
        ASSERT_FALSE(reserved);
        EXPECT_EQ(reserved.error(), expected);
        // `AtomicBatch::add` must refuse the target as early as the other three entry points do.
        AtomicBatch batch;
        auto added = batch.add(target, "bytes");
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error(), expected);
    }
    struct stat st {};
    // `lstat` checks each path itself, not what it links to, so a link replaced by a regular file
    // would be caught.
    ASSERT_EQ(::lstat((dir / "pipe.pdf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (devices) {
        ASSERT_EQ(::lstat((dir / "null.pdf").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        // The node still carries the same device number it was made with.
        EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
        ASSERT_EQ(::lstat((dir / "link.pdf").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    // The pipe, plus the device and its link when they were made; nothing else.
    EXPECT_EQ(entries_in(dir.path()), devices ? 3u : 1u) << "no temporary file left behind";
    if (!devices) GTEST_SKIP() << "no device nodes can be made here";
}

TEST(PathText, GivesTheNameAsItsOwnBytes) {
    // Valid UTF-8, a lone 0xFF byte, a relative name with a space, and the empty path must all
    // come back byte for byte.
    for (const std::string& name : {std::string("/home/u/Gr\xC3\xBC\xC3\x9F" "e.pdf"), std::string("/tmp/\xFF.pdf"),
                                    std::string("rel/a b.txt"), std::string()}) {
        EXPECT_EQ(path_text(std::filesystem::path(name)), name);
    }
}

TEST(DisplayFileName, ShowsTheLastComponent) {
    EXPECT_EQ(display_file_name("/home/u/Docs/a.pdf"), "a.pdf");
    EXPECT_EQ(display_file_name("a.pdf"), "a.pdf");
    // A trailing slash still yields the last real component.
    EXPECT_EQ(display_file_name("/home/u/Docs/"), "Docs");
    EXPECT_EQ(display_file_name("/"), "/");
    // The invalid 0xFF byte is shown as U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(display_file_name(std::string("/tmp/\xFF.pdf")), "\xEF\xBF\xBD.pdf");
}

}  // namespace
}  // namespace trovik::platform
