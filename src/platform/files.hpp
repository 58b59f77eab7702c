#pragma once
// File access shared by every layer: whole-file reads, atomic writes and the display text of
// operating-system errors.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trovik::platform {

// "{system message} (os error {n})", the form every message that embeds an OS error uses.
std::string os_error_text(int error_number);

// A file opened to be read as an input. Only a regular file (or a link to one) is taken: a
// device, FIFO or socket is refused without being read or waited on, with a message that names
// the path and says what it is. Reads stop at the size the file had when it was opened.
class InputFile {
public:
    static std::expected<InputFile, std::string> open(const std::filesystem::path& path);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::uint64_t size() const { return size_; }
    // Up to `length` bytes from `offset` into `out`, fewer only at the end of the file. The
    // error is os_error_text of the failing read.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset, char* out, std::size_t length);
    // The whole file, as far as its size when opened.
    std::expected<std::string, std::string> read_all();
    // The open descriptor (a Windows HANDLE there), now the caller's to close.
    std::intptr_t release();

private:
    InputFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
    void close();
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
};

// Reads the whole input file, as InputFile does. The error is os_error_text of the failing
// call, or InputFile's refusal.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to `target` atomically: a temporary file in the target's folder is written,
// flushed to disk and renamed over the target, keeping an existing target's permission bits.
// A symbolic link is written through: the file it leads to is replaced, the temporary file made
// beside that file. An existing target the user may not write is refused with the system's
// message; so is one that is not a regular file (a device, a FIFO), which stays as it is. On
// failure the old target is unchanged and no temporary file is left behind; SIGTERM, SIGINT and
// SIGHUP remove the temporary files in flight before they end the program.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes);

// A file written in pieces that replaces its target only when it is whole: create() makes a
// temporary file in the target's folder (with the guarantees of write_file_atomically), write()
// appends to it, commit() flushes it to disk and renames it over the target. Destroying an
// uncommitted OutputFile removes the temporary file.
class OutputFile {
public:
    static std::expected<OutputFile, std::string> create(const std::filesystem::path& target);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // The error is os_error_text of the failing write.
    std::expected<void, std::string> write(std::string_view bytes);
    std::expected<void, std::string> commit();

private:
    OutputFile(std::filesystem::path destination, std::filesystem::path temporary, std::intptr_t handle, int slot);
    void discard();
    std::filesystem::path destination_;  // the target, or the file a link at the target leads to
    std::filesystem::path temporary_;
    std::intptr_t handle_ = -1;  // the open temporary file: a descriptor, or a Windows HANDLE
    int slot_ = -1;              // its entry among the files a signal removes
};

// For writers that insist on a path of their own (a library that opens and writes the file
// itself): reserves a temporary path in the target's folder; commit() renames it over the
// target. Destroying an uncommitted AtomicOutput removes the temporary file.
class AtomicOutput {
public:
    static std::expected<AtomicOutput, std::string> create(const std::filesystem::path& target);
    AtomicOutput(AtomicOutput&& other) noexcept;
    AtomicOutput& operator=(AtomicOutput&& other) noexcept;
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;
    ~AtomicOutput();

    const std::filesystem::path& temporary_path() const { return temporary_; }
    // Flushes the temporary file to disk and renames it over the target.
    std::expected<void, std::string> commit();

private:
    friend class AtomicBatch;
    AtomicOutput(std::filesystem::path target, std::filesystem::path temporary, int slot);
    // Renames it over the target without its own flush, for a batch that flushed it already.
    std::expected<void, std::string> commit_flushed();
    std::filesystem::path target_;  // the target, or the file a link at the target leads to
    std::filesystem::path temporary_;
    int slot_ = -1;
    bool done_ = false;
};

// True when both paths lead to one existing file, through any links or spelling of folders.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The path as UTF-8 text, for code that works on a path's characters: the name's own bytes
// where the system keeps names as bytes (which need not be valid UTF-8), the wide name
// converted on Windows.
std::string path_text(const std::filesystem::path& path);

// The final component of a path as text, each invalid UTF-8 unit shown as U+FFFD; the whole
// path when it has no final component (a root, for instance).
std::string display_file_name(const std::filesystem::path& path);
// The whole path as text, invalid UTF-8 shown as U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace trovik::platform

namespace trovik::platform {

// A batch of outputs written whole: add() writes each file into a temporary file beside its
// target; commit() flushes them all to disk at once and then renames them over their targets
// in the order they were added. A failure, or a batch dropped before commit(), removes every
// temporary file not yet renamed; the targets renamed before a failure stay.
class AtomicBatch {
public:
    std::expected<void, std::string> add(const std::filesystem::path& target, std::string_view bytes);
    std::expected<void, std::string> commit();
    std::size_t size() const { return outputs_.size(); }

private:
    std::vector<AtomicOutput> outputs_;
};

}  // namespace trovik::platform
