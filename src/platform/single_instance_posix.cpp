#include "platform/single_instance.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/files.hpp"

namespace trovik::platform {

SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SingleInstanceGuard& SingleInstanceGuard::operator=(SingleInstanceGuard&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SingleInstanceGuard::~SingleInstanceGuard() {
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string creation_failed(const std::filesystem::path& path, int error_number) {
    return fmt::format("Could not create the single-instance guard {}: {}", display_path(path),
                       os_error_text(error_number));
}

// The fallback folder lies in a shared temporary folder: make it ours alone, and refuse one
// that someone else made, since its owner could hold or remove our lock.
std::expected<void, std::string> prepare_private_dir(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(creation_failed(dir, errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(creation_failed(dir, errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(creation_failed(dir, ENOTDIR));
    if (st.st_uid != ::getuid()) return std::unexpected(creation_failed(dir, EPERM));
    return {};
}

// A runtime folder that is named but not there (a session that never made it, a stale value)
// is as good as none.
bool is_folder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<std::optional<SingleInstanceGuard>, std::string> acquire_single_instance(
    std::string_view name) {
    std::filesystem::path dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && is_folder(runtime)) {
        dir = runtime;
    } else {
        std::error_code ignored;
        std::filesystem::path temp = std::filesystem::temp_directory_path(ignored);
        if (temp.empty()) temp = "/tmp";
        dir = temp / fmt::format("trovik-{}", ::getuid());
        if (auto prepared = prepare_private_dir(dir); !prepared) return std::unexpected(prepared.error());
    }
    std::filesystem::path path = dir / std::string(name);

    // Close-on-exec: a program started from here (the browser) must not keep the lock alive.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(creation_failed(path, errno));

    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        int error_number = errno;
        ::close(fd);
        if (error_number == EWOULDBLOCK) return std::optional<SingleInstanceGuard>();
        return std::unexpected(creation_failed(path, error_number));
    }
    return std::optional<SingleInstanceGuard>(SingleInstanceGuard(fd));
}

}  // namespace trovik::platform
