/*
 * Writes files on Windows through a temporary file beside the target, which is flushed and then
 * renamed over it, and reads files at given offsets through a handle held as an integer.
 * open_temporary is the shared start of OutputFile, AtomicOutput and AtomicBatch. It resolves a
 * link, refuses folders, read-only files and non-disk files, and creates a partial file under a
 * new name. The path of each partial file goes into a fixed table that a console control handler
 * reads to delete leftovers on Ctrl+C or console close. Committing or discarding frees that table
 * entry.
 */
#include "platform/files.hpp"
#include "files_os.hpp"  // beside this file: the part each system writes

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace trovik::platform {

namespace {

// Converts in two passes. The first call, with no buffer, returns the byte count, and the second
// fills a string of exactly that size. An empty view returns an empty string without calling the
// system.
std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          nullptr);
    return text;
}

std::string last_error_text() { return os_error_text(static_cast<int>(::GetLastError())); }

// Owns one HANDLE and closes it when it leaves scope, so every early return below closes what it
// opened. INVALID_HANDLE_VALUE, which CreateFileW returns on failure, means nothing is owned.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    // Hands the handle to a caller that stores it elsewhere, so the destructor no longer closes
    // it.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

// A handle to anything but a file on a disk (a device such as NUL or COM1, a pipe) is refused:
// a device read never ends, and a rename over one would replace it.
std::optional<std::string> refuse_unless_disk_file(const std::filesystem::path& path, HANDLE handle) {
    // Only FILE_TYPE_DISK gives no error. The message names the path as the caller gave it, not a
    // resolved one.
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK: return std::nullopt;
        case FILE_TYPE_CHAR: return fmt::format("{} is not a regular file (a character device)", display_path(path));
        case FILE_TYPE_PIPE: return fmt::format("{} is not a regular file (a pipe)", display_path(path));
        default: return fmt::format("{} is not a regular file (an unknown kind of file)", display_path(path));
    }
}

// A bare name such as "report.txt" has an empty parent, so "." is used. This keeps the partial
// file in the target's own folder, and the final rename stays within one folder.
std::filesystem::path folder_of(const std::filesystem::path& target) {
    auto parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Temporary files in flight, removed when the console is closed or sent Ctrl+C.
constexpr int slot_free = 0, slot_filling = 1, slot_ready = 2;
// The handler deletes only ready slots, so it never reads a path that is still being copied in.
struct InFlightSlot {
    std::atomic<int> state{slot_free};
    wchar_t path[MAX_PATH * 4]{};
};
constexpr std::size_t in_flight_slots = 256;
// Zero at load time: a table built by code at start-up would touch its pages in every process.
constinit InFlightSlot in_flight[in_flight_slots]{};

// Runs when the console receives Ctrl+C, a close or a similar event, and deletes the file of every
// ready slot. The event kind is ignored.
BOOL WINAPI remove_in_flight(DWORD) {
    for (auto& slot : in_flight) {
        if (slot.state.load(std::memory_order_acquire) == slot_ready) ::DeleteFileW(slot.path);
    }
    return FALSE;  // the default handler ends the process
}

// Installs the handler once per process, then takes the first free slot by compare-and-exchange,
// so two concurrent callers never get the same slot. It returns -1 when the path does not fit or
// all 256 slots are taken. The file can still be used then, but it is not removed on Ctrl+C.
int claim_slot(const std::wstring& path) {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(remove_in_flight, TRUE); });
    // The path needs room for its terminating null. With a capacity of C characters, a path of C-1
    // fits and a path of C is refused.
    if (path.size() >= sizeof(InFlightSlot::path) / sizeof(wchar_t)) return -1;
    for (std::size_t i = 0; i < in_flight_slots; ++i) {
        int expected = slot_free;
        if (in_flight[i].state.compare_exchange_strong(expected, slot_filling, std::memory_order_acq_rel)) {
            std::wmemcpy(in_flight[i].path, path.c_str(), path.size() + 1);
            // The release store makes the copied path visible before the handler can see the slot
            // as ready.
            in_flight[i].state.store(slot_ready, std::memory_order_release);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A value of -1 means no slot was claimed, so callers can pass claim_slot's result without
// checking it.
void release_slot(int slot) {
    if (slot >= 0) in_flight[slot].state.store(slot_free, std::memory_order_release);
}

// destination is the file the rename will replace: the link's target when the target was a link.
// handle is open for reading and writing and belongs to whoever receives it. slot is -1 when the
// file is not in the table.
struct Temporary {
    std::filesystem::path destination;
    std::filesystem::path path;
    HANDLE handle;
    int slot;
};

// A link at the target is written through: the file it leads to is replaced. An existing file
// that is read-only is refused, as opening it for writing would be. The replacement takes the
// folder's inherited access rights, as the replaced file had them.
std::expected<Temporary, std::string> open_temporary(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::path destination = target;
    // The link is resolved so the partial file is made beside the file it leads to, and the rename
    // replaces that file instead of the link.
    if (std::filesystem::is_symlink(target, error)) {
        destination = std::filesystem::weakly_canonical(target, error);
        if (error) return std::unexpected(os_error_text(error.value()));
    }
    // INVALID_FILE_ATTRIBUTES is the usual case for a new file, which has nothing yet under that
    // name.
    const DWORD attributes = ::GetFileAttributesW(destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::unexpected(os_error_text(ERROR_DIRECTORY));
        // This write-access open is only a probe. It fails for a read-only file, and the handle
        // closes when the branch ends.
        Handle probe(::CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
        if (auto refused = refuse_unless_disk_file(target, probe.get())) return std::unexpected(std::move(*refused));
    } else {
        // A device name (NUL, COM1) has no attributes, yet opens.
        Handle query(::CreateFileW(destination.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // If this open fails too, the target is treated as a new file.
        if (query.get() != INVALID_HANDLE_VALUE) {
            if (auto refused = refuse_unless_disk_file(target, query.get())) return std::unexpected(std::move(*refused));
        }
    }
    const std::wstring name = destination.filename().wstring();
    // Up to 100 names are tried. Each adds attempt * 7919 to the tick count and keeps the low 24
    // bits, printed as six hex digits. For example, "C:\docs\a.txt" with a masked value of 0x4d2
    // gives "C:\docs\.a.txt.0004d2.trovik-partial".
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            folder_of(destination) / fmt::format(L".{}.{:06x}.trovik-partial", name, (::GetTickCount() + attempt * 7919u) & 0xFFFFFFu);
        // CREATE_NEW fails with ERROR_FILE_EXISTS instead of opening a file that already exists,
        // and that failure drives the retry. A share mode of 0 keeps others from opening the
        // partial file.
        HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return Temporary{destination, path, handle, claim_slot(path.native())};
        // Any other failure, such as no access to the folder, would repeat with every name, so it
        // ends the loop.
        if (::GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_error_text());
    }
    return std::unexpected(os_error_text(ERROR_FILE_EXISTS));
}

// Each WriteFile call is capped at 1 << 30 bytes to fit a DWORD, so 3 GiB takes at least three
// calls. The loop continues from the count actually written, so a short write is resumed.
std::expected<void, std::string> write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr)) return std::unexpected(last_error_text());
        bytes.remove_prefix(written);
    }
    return {};
}

// Replaces the target; the rename reaches the disk before it returns.
std::expected<void, std::string> rename_over(const std::filesystem::path& temporary,
                                             const std::filesystem::path& target) {
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is on disk. Without
    // MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of copying.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_error_text());
    }
    return {};
}

// Reopens the file by path, because AtomicOutput has closed its handle, and flushes it. A failed
// open or flush both return the last error's text.
std::expected<void, std::string> flush_file(const std::filesystem::path& path) {
    Handle handle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE || !::FlushFileBuffers(handle.get())) {
        return std::unexpected(last_error_text());
    }
    return {};
}

}  // namespace

// The file is deleted before the slot is freed, so the Ctrl+C handler still covers it until it is
// gone. A failed delete is not reported.
void os::discard_temporary(const std::filesystem::path& path, int slot) {
    ::DeleteFileW(path.c_str());
    release_slot(slot);
}
using os::discard_temporary;

// Trailing newlines, carriage returns and full stops are trimmed so the number can follow. For
// example, "The system cannot find the file specified.\r\n" for 2 becomes "The system cannot find
// the file specified (os error 2)". With no system message the length is 0, and "Unknown error" is
// used.
std::string os_error_text(int error_number) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.remove_suffix(1);
    }
    std::string text = message.empty() ? std::string("Unknown error") : narrow(message);
    ::LocalFree(buffer);
    return fmt::format("{} (os error {})", text, error_number);
}

std::string path_text(const std::filesystem::path& path) { return narrow(path.native()); }

// Other programs may keep reading and writing the file. A non-disk handle is refused before its
// size is asked for, and a size that is not positive is stored as 0.
std::expected<InputFile, std::string> InputFile::open(const std::filesystem::path& path) {
    HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    Handle handle(raw);
    if (auto refused = refuse_unless_disk_file(path, handle.get())) return std::unexpected(std::move(*refused));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle.get(), &size)) return std::unexpected(last_error_text());
    return InputFile(reinterpret_cast<std::intptr_t>(handle.release()),
                     size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0);
}

// A handle_ of -1 means closed. Reads never go past the size seen at open: with size_ 50, offset
// 10 and length 100, the length becomes 40, and an offset of 50 or more returns 0 at once.
std::expected<std::size_t, std::string> InputFile::read_at(std::uint64_t offset, char* out, std::size_t length) {
    if (handle_ == -1) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
    if (offset >= size_) return std::size_t{0};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    std::size_t got = 0;
    while (got < length) {
        const std::uint64_t at = offset + got;
        OVERLAPPED place{};
        // The 64-bit position is split into two DWORDs. For example, 0x100000005 gives Offset 5
        // and OffsetHigh 1.
        place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), out + got, piece, &read, &place)) {
            // At the end of the file the bytes read so far are returned, so the result can be
            // shorter than the length asked for.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(last_error_text());
        }
        if (read == 0) break;  // the file shrank since it was opened
        got += read;
    }
    return got;
}

void InputFile::close() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
}

// Any error, such as a missing path, gives false.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& target) {
    auto temporary = open_temporary(target);
    if (!temporary) return std::unexpected(temporary.error());
    return OutputFile(std::move(temporary->destination), std::move(temporary->path),
                      reinterpret_cast<std::intptr_t>(temporary->handle), temporary->slot);
}

// Returns at once after a commit or an earlier discard. It closes its own handle before deleting,
// because the partial file was opened without sharing.
void OutputFile::discard() {
    if (handle_ == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
    discard_temporary(temporary_, std::exchange(slot_, -1));
}

std::expected<void, std::string> OutputFile::write(std::string_view bytes) {
    if (handle_ == -1) return std::unexpected(std::string("output already committed"));
    return write_all(reinterpret_cast<HANDLE>(handle_), bytes);
}

std::expected<void, std::string> OutputFile::commit() {
    if (handle_ == -1) return std::unexpected(std::string("output already committed"));
    // Flushing first means the target is never replaced by content that is not yet on disk. If the
    // flush fails, the partial file is discarded and the target is left as it was.
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
        auto error = last_error_text();
        discard();
        return std::unexpected(error);
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
    auto renamed = rename_over(temporary_, destination_);
    // After a failed rename the partial file is deleted. After a successful one it no longer
    // exists under its temporary name, so only the slot is freed.
    if (!renamed) discard_temporary(temporary_, slot_);
    else release_slot(slot_);
    slot_ = -1;
    return renamed;
}

// The handle is closed at once. Content is written later by reopening temporary_path(), as
// AtomicBatch::add does.
std::expected<AtomicOutput, std::string> AtomicOutput::create(const std::filesystem::path& target) {
    auto temporary = open_temporary(target);
    if (!temporary) return std::unexpected(temporary.error());
    ::CloseHandle(temporary->handle);
    return AtomicOutput(std::move(temporary->destination), std::move(temporary->path), temporary->slot);
}

std::expected<void, std::string> AtomicOutput::commit() {
    if (done_) return std::unexpected(std::string("output already committed"));
    if (auto flushed = flush_file(temporary_); !flushed) return flushed;
    return commit_flushed();
}

// This is for callers that have already flushed. done_ is set only after a successful rename, so a
// failed rename can be tried again.
std::expected<void, std::string> AtomicOutput::commit_flushed() {
    if (done_) return std::unexpected(std::string("output already committed"));
    if (auto renamed = rename_over(temporary_, target_); !renamed) return renamed;
    done_ = true;
    release_slot(std::exchange(slot_, -1));
    return {};
}

// Nothing is renamed until commit. If the write fails, the output is not added to outputs_.
std::expected<void, std::string> AtomicBatch::add(const std::filesystem::path& target, std::string_view bytes) {
    auto output = AtomicOutput::create(target);
    if (!output) return std::unexpected(output.error());
    Handle handle(::CreateFileW(output->temporary_path().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
    if (auto written = write_all(handle.get(), bytes); !written) return written;
    outputs_.push_back(std::move(*output));
    return {};
}

// Windows flushes file by file: it has no flush of a whole volume for a user's program.
std::expected<void, std::string> AtomicBatch::commit() {
    // Every file is flushed before any is renamed, so a failed flush replaces no target. A failed
    // rename leaves the earlier renames in place. Either way the batch is empty afterwards.
    for (auto& output : outputs_) {
        if (auto flushed = flush_file(output.temporary_path()); !flushed) {
            outputs_.clear();
            return flushed;
        }
    }
    for (auto& output : outputs_) {
        if (auto renamed = output.commit_flushed(); !renamed) {
            outputs_.clear();
            return renamed;
        }
    }
    outputs_.clear();
    return {};
}

}  // namespace trovik::platform
