#include "platform/files.hpp"
#include "files_os.hpp"  // beside this file: the part each system writes

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace trovik::platform {

std::string os_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::filesystem::path folder_of(const std::filesystem::path& target) {
    auto parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Temporary files in flight, in fixed slots the signal handler can read without allocating.
// A slot holds a path only while its state is `slot_ready`.
constexpr int slot_free = 0, slot_filling = 1, slot_ready = 2;
struct InFlightSlot {
    std::atomic<int> state{slot_free};
    char path[PATH_MAX]{};
};
constexpr std::size_t in_flight_slots = 256;
// Zero at load time: a table built by code at start-up would touch its pages in every process.
constinit InFlightSlot in_flight[in_flight_slots]{};

constexpr int cleanup_signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous_actions[std::size(cleanup_signals)];

void remove_in_flight_and_reraise(int signal_number, siginfo_t* info, void* context) {
    for (auto& slot : in_flight) {
        if (slot.state.load(std::memory_order_acquire) == slot_ready) ::unlink(slot.path);
    }
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
        if (cleanup_signals[i] != signal_number) continue;
        const struct sigaction& previous = previous_actions[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal_number, info, context);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
            previous.sa_handler(signal_number);
            return;
        }
    }
    // End the process as the signal would have without this handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    sigset_t unblock;
    ::sigemptyset(&unblock);
    ::sigaddset(&unblock, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
}

// Installed on the first temporary file; a signal the process ignores (nohup) stays ignored.
void install_cleanup_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
            struct sigaction current {};
            if (::sigaction(cleanup_signals[i], nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
            previous_actions[i] = current;
            struct sigaction action {};
            action.sa_sigaction = remove_in_flight_and_reraise;
            action.sa_flags = SA_SIGINFO | SA_RESTART;
            ::sigemptyset(&action.sa_mask);
            for (int other : cleanup_signals) ::sigaddset(&action.sa_mask, other);
            ::sigaction(cleanup_signals[i], &action, nullptr);
        }
    });
}

// Keeps the cleanup signals from this thread while a temporary file is made and registered.
class BlockedCleanupSignals {
public:
    BlockedCleanupSignals() {
        sigset_t set;
        ::sigemptyset(&set);
        for (int signal_number : cleanup_signals) ::sigaddset(&set, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    BlockedCleanupSignals(const BlockedCleanupSignals&) = delete;
    BlockedCleanupSignals& operator=(const BlockedCleanupSignals&) = delete;
    ~BlockedCleanupSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

int claim_slot() {
    for (std::size_t i = 0; i < in_flight_slots; ++i) {
        int expected = slot_free;
        if (in_flight[i].state.compare_exchange_strong(expected, slot_filling, std::memory_order_acq_rel)) {
            return static_cast<int>(i);
        }
    }
    return -1;  // more files in flight than slots: these are not removed on a signal
}

void release_slot(int slot) {
    if (slot >= 0) in_flight[slot].state.store(slot_free, std::memory_order_release);
}

// The file a write to `target` replaces: a symbolic link is followed, link by link, to the
// file it names (which need not exist yet), so that the link stays a link.
std::expected<std::filesystem::path, std::string> write_destination(const std::filesystem::path& target) {
    std::filesystem::path at = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[PATH_MAX];
        ssize_t n = ::readlink(at.c_str(), link, sizeof link);
        if (n < 0) return std::unexpected(os_error_text(errno));
        if (static_cast<std::size_t>(n) == sizeof link) return std::unexpected(os_error_text(ENAMETOOLONG));
        std::filesystem::path next(std::string(link, static_cast<std::size_t>(n)));
        at = next.is_absolute() ? next : folder_of(at) / next;
    }
    return std::unexpected(os_error_text(ELOOP));
}

// What a path that is not a regular file is, for the message that refuses it.
std::string_view kind_of_file(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "an unknown kind of file";
}

std::optional<std::string> refuse_unless_regular(const std::filesystem::path& path, mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    return fmt::format("{} is not a regular file ({})", display_path(path), kind_of_file(mode));
}

// An existing file the user may not write is refused, as opening it for writing would be; so is
// one that is not a regular file, which a rename would replace by one (a device as the output).
std::expected<void, std::string> check_writable(const std::filesystem::path& target,
                                                const std::filesystem::path& destination) {
    struct stat st {};
    if (::stat(destination.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (auto refused = refuse_unless_regular(target, st.st_mode)) return std::unexpected(std::move(*refused));
    FileDescriptor fd(::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    return {};
}

struct Temporary {
    std::filesystem::path destination;  // what the temporary file is renamed over
    std::filesystem::path path;
    int fd;
    int slot;
};

constexpr std::string_view temporary_suffix = ".trovik-partial";

// Creates an empty temporary file beside the destination and opens it for writing. Its name,
// ".{name}.XXXXXX.trovik-partial", says what it is should a crash leave it behind.
std::expected<Temporary, std::string> open_temporary(const std::filesystem::path& target) {
    auto destination = write_destination(target);
    if (!destination) return std::unexpected(destination.error());
    if (auto writable = check_writable(target, *destination); !writable) return std::unexpected(writable.error());

    std::string name = destination->filename().string();
    // Kept within the longest name a folder takes.
    constexpr std::size_t overhead = 1 + 7 + temporary_suffix.size();
    if (name.size() + overhead > NAME_MAX) name.resize(NAME_MAX - overhead);
    std::string pattern =
        (folder_of(*destination) / ("." + name + ".XXXXXX" + std::string(temporary_suffix))).string();
    if (pattern.size() >= PATH_MAX) return std::unexpected(os_error_text(ENAMETOOLONG));

    install_cleanup_handlers();
    BlockedCleanupSignals blocked;
    int slot = claim_slot();
    char* buffer = slot >= 0 ? in_flight[slot].path : pattern.data();
    if (slot >= 0) std::memcpy(buffer, pattern.c_str(), pattern.size() + 1);
    int fd = ::mkostemps(buffer, static_cast<int>(temporary_suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        release_slot(slot);
        return std::unexpected(os_error_text(error));
    }
    if (slot >= 0) in_flight[slot].state.store(slot_ready, std::memory_order_release);
    return Temporary{std::move(*destination), std::filesystem::path(buffer), fd, slot};
}

// The permission bits of the file the target replaces, or the bits a newly created file would
// get (0666 less the umask).
mode_t mode_for(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void copy_mode(const std::filesystem::path& target, const std::filesystem::path& temporary) {
    ::chmod(temporary.c_str(), mode_for(target));
}

std::expected<void, std::string> sync_and_rename(const std::filesystem::path& temporary,
                                                 const std::filesystem::path& target) {
    {
        FileDescriptor fd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0) return std::unexpected(os_error_text(errno));
    }
    copy_mode(target, temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

// Removes a temporary file that is not renamed, and forgets it.
void os::discard_temporary(const std::filesystem::path& path, int slot) {
    ::unlink(path.c_str());
    release_slot(slot);
}
using os::discard_temporary;

std::expected<InputFile, std::string> InputFile::open(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    int raw;
    do {
        raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        const int error = errno;
        // A socket cannot be opened at all: say what it is rather than "no such device".
        struct stat st {};
        if (error == ENXIO && ::stat(path.c_str(), &st) == 0) {
            if (auto refused = refuse_unless_regular(path, st.st_mode)) return std::unexpected(std::move(*refused));
        }
        return std::unexpected(os_error_text(error));
    }
    FileDescriptor fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (auto refused = refuse_unless_regular(path, st.st_mode)) return std::unexpected(std::move(*refused));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(os_error_text(errno));
    return InputFile(fd.release(), st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
}

std::expected<std::size_t, std::string> InputFile::read_at(std::uint64_t offset, char* out, std::size_t length) {
    if (handle_ < 0) return std::unexpected(os_error_text(EBADF));
    if (offset >= size_) return std::size_t{0};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(static_cast<int>(handle_), out + got, length - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;  // the file shrank since it was opened
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void InputFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& target) {
    auto temporary = open_temporary(target);
    if (!temporary) return std::unexpected(temporary.error());
    return OutputFile(std::move(temporary->destination), std::move(temporary->path), temporary->fd, temporary->slot);
}

void OutputFile::discard() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(std::exchange(handle_, -1)));
    discard_temporary(temporary_, std::exchange(slot_, -1));
}

std::expected<void, std::string> OutputFile::write(std::string_view bytes) {
    if (handle_ < 0) return std::unexpected(std::string("output already committed"));
    return write_all(static_cast<int>(handle_), bytes);
}

std::expected<void, std::string> OutputFile::commit() {
    if (handle_ < 0) return std::unexpected(std::string("output already committed"));
    // Flushed and given its mode through the one descriptor mkstemp opened.
    const int fd = static_cast<int>(handle_);
    if (::fsync(fd) != 0) {
        const int error = errno;
        discard();
        return std::unexpected(os_error_text(error));
    }
    ::fchmod(fd, mode_for(destination_));
    if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0 ||
        ::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const int error = errno;
        discard_temporary(temporary_, std::exchange(slot_, -1));
        return std::unexpected(os_error_text(error));
    }
    release_slot(std::exchange(slot_, -1));
    return {};
}

std::expected<AtomicOutput, std::string> AtomicOutput::create(const std::filesystem::path& target) {
    auto temporary = open_temporary(target);
    if (!temporary) return std::unexpected(temporary.error());
    ::close(temporary->fd);
    return AtomicOutput(std::move(temporary->destination), std::move(temporary->path), temporary->slot);
}

std::expected<void, std::string> AtomicOutput::commit() {
    if (done_) return std::unexpected(std::string("output already committed"));
    auto result = sync_and_rename(temporary_, target_);
    if (result) {
        done_ = true;
        release_slot(std::exchange(slot_, -1));
    }
    return result;
}

std::expected<void, std::string> AtomicOutput::commit_flushed() {
    if (done_) return std::unexpected(std::string("output already committed"));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return std::unexpected(os_error_text(errno));
    done_ = true;
    release_slot(std::exchange(slot_, -1));
    return {};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string path_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace trovik::platform

namespace trovik::platform {

std::expected<void, std::string> AtomicBatch::add(const std::filesystem::path& target,
                                                  std::string_view bytes) {
    auto output = AtomicOutput::create(target);
    if (!output) return std::unexpected(output.error());
    FileDescriptor fd(::open(output->temporary_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    ::fchmod(fd.get(), mode_for(output->target_));
    if (::close(fd.release()) != 0) return std::unexpected(os_error_text(errno));
    outputs_.push_back(std::move(*output));
    return {};
}

std::expected<void, std::string> AtomicBatch::commit() {
    if (outputs_.empty()) return {};
    // One flush for the whole batch: a flush per file would wait for the journal to take
    // the rename before it once for every file.
    {
        FileDescriptor fd(::open(outputs_.front().temporary_path().c_str(), O_RDONLY | O_CLOEXEC));
#ifdef __linux__
        const bool flushed = fd.get() >= 0 && ::syncfs(fd.get()) == 0;
#else
        const bool flushed = fd.get() >= 0;
        if (flushed) ::sync();
#endif
        if (!flushed) {
            const int error = errno;
            outputs_.clear();
            return std::unexpected(os_error_text(error));
        }
    }
    for (auto& output : outputs_) {
        if (auto renamed = output.commit_flushed(); !renamed) {
            outputs_.clear();  // removes the temporary files not yet renamed
            return renamed;
        }
    }
    // The renames themselves reach the disk with one flush of the folder.
    FileDescriptor folder(::open(folder_of(outputs_.front().target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    outputs_.clear();
    return {};
}

}  // namespace trovik::platform
