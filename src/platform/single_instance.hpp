#pragma once
// Lets one instance of the program run at a time for the logged-in user.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovik::platform {

// Held by the first instance; releasing it (destruction) lets the next start become the first.
// The system releases it as well when the process dies.
class SingleInstanceGuard {
public:
    SingleInstanceGuard(SingleInstanceGuard&& other) noexcept;
    SingleInstanceGuard& operator=(SingleInstanceGuard&& other) noexcept;
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
    ~SingleInstanceGuard();

private:
#ifdef _WIN32
    explicit SingleInstanceGuard(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
#else
    explicit SingleInstanceGuard(int fd) : fd_(fd) {}
    int fd_ = -1;
#endif
    friend std::expected<std::optional<SingleInstanceGuard>, std::string> acquire_single_instance(
        std::string_view name);
};

// The guard named `name`: held now by this process, or nullopt when another process holds it.
// The error names the failed guard creation and the system's error. On Linux it is a lock on the
// file `name` in $XDG_RUNTIME_DIR when that is a folder, else in a private folder "trovik-{uid}"
// of the temporary folder.
std::expected<std::optional<SingleInstanceGuard>, std::string> acquire_single_instance(
    std::string_view name);

}  // namespace trovik::platform
