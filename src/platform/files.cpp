#include "platform/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fmt/format.h>
#include <utility>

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

// Creates an empty temporary file beside the target and opens it for writing.
std::expected<std::pair<std::filesystem::path, int>, std::string> open_temporary(
    const std::filesystem::path& target) {
    std::string pattern = (folder_of(target) / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    return std::pair{std::filesystem::path(pattern), fd};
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

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes) {
    auto temporary = open_temporary(target);
    if (!temporary) return std::unexpected(temporary.error());
    // Written, flushed and given its mode through the one descriptor mkstemp opened.
    FileDescriptor fd(temporary->second);
    struct Cleanup {
        const std::filesystem::path* path;
        ~Cleanup() {
            if (path != nullptr) ::unlink(path->c_str());
        }
    } cleanup{&temporary->first};
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return std::unexpected(os_error_text(errno));
    ::fchmod(fd.get(), mode_for(target));
    if (::close(fd.release()) != 0) return std::unexpected(os_error_text(errno));
    if (::rename(temporary->first.c_str(), target.c_str()) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    cleanup.path = nullptr;
    return {};
}

AtomicOutput::AtomicOutput(std::filesystem::path target, std::filesystem::path temporary)
    : target_(std::move(target)), temporary_(std::move(temporary)) {}

std::expected<AtomicOutput, std::string> AtomicOutput::create(const std::filesystem::path& target) {
    auto temporary = open_temporary(target);
    if (!temporary) return std::unexpected(temporary.error());
    ::close(temporary->second);
    return AtomicOutput(target, std::move(temporary->first));
}

AtomicOutput::AtomicOutput(AtomicOutput&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      done_(std::exchange(other.done_, true)) {}

AtomicOutput& AtomicOutput::operator=(AtomicOutput&& other) noexcept {
    if (this != &other) {
        if (!done_) ::unlink(temporary_.c_str());
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        done_ = std::exchange(other.done_, true);
    }
    return *this;
}

AtomicOutput::~AtomicOutput() {
    if (!done_) ::unlink(temporary_.c_str());
}

std::expected<void, std::string> AtomicOutput::commit() {
    if (done_) return std::unexpected(std::string("output already committed"));
    auto result = sync_and_rename(temporary_, target_);
    if (result) done_ = true;
    return result;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out += "\xEF\xBF\xBD";
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte (Unicode table 3-7).
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) { len = 3; hi = 0x9F; }
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t k = 1;
        while (k < len && i + k < n) {
            unsigned char b = s[i + k];
            unsigned char blo = k == 1 ? lo : 0x80, bhi = k == 1 ? hi : 0xBF;
            if (b < blo || b > bhi) break;
            ++k;
        }
        if (k == len) out.append(bytes.substr(i, len));
        else out += "\xEF\xBF\xBD";  // the maximal subpart becomes one replacement character
        i += k;
    }
    return out;
}

std::string display_file_name(const std::filesystem::path& path) {
    auto name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    if (name.empty() || name == "..") return lossy_utf8(path.native());
    return lossy_utf8(name.native());
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace trovik::platform

namespace trovik::platform {

std::expected<void, std::string> AtomicBatch::add(const std::filesystem::path& target,
                                                  std::string_view bytes) {
    auto output = AtomicOutput::create(target);
    if (!output) return std::unexpected(output.error());
    FileDescriptor fd(::open(output->temporary_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::fchmod(fd.get(), mode_for(output->target_path()));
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
        if (::rename(output.temporary_path().c_str(), output.target_path().c_str()) != 0) {
            const int error = errno;
            outputs_.clear();  // removes the temporary files not yet renamed
            return std::unexpected(os_error_text(error));
        }
    }
    // The renames themselves reach the disk with one flush of the folder.
    FileDescriptor folder(::open(folder_of(outputs_.front().target_path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    outputs_.clear();
    return {};
}

}  // namespace trovik::platform
