/*
 * Keeps one process running per session by owning a named mutex. acquire_single_instance creates
 * or opens the mutex and returns a guard only when the mutex is new. The guard owns the handle and
 * closes it when destroyed or overwritten. A moved-from guard holds null, so only one guard closes
 * a given handle.
 */
#include "platform/single_instance.hpp"

#include <string>
#include <utility>

#include <windows.h>

#include <fmt/format.h>

namespace trovik::platform {

SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

// The self-check keeps a guard from closing the handle it is about to keep.
SingleInstanceGuard& SingleInstanceGuard::operator=(SingleInstanceGuard&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
}

namespace {

// The first call gives the UTF-16 length and the second fills a string of that size.
std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Only trailing carriage returns and newlines are trimmed. With no message the text is empty, so
// code 2 gives " (os error 2)".
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
        int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes,
                              nullptr, nullptr);
    }
    if (buffer != nullptr) ::LocalFree(buffer);
    return fmt::format("{} (os error {})", text, code);
}

}  // namespace

std::expected<std::optional<SingleInstanceGuard>, std::string> acquire_single_instance(
    std::string_view name) {
    // No prefix: the name lives in the session's local namespace, one per desktop login.
    std::wstring wide_name = widen(name);
    // FALSE leaves the mutex unowned, because its existence alone marks the running instance.
    HANDLE handle = ::CreateMutexW(nullptr, FALSE, wide_name.c_str());
    DWORD last_error = ::GetLastError();  // before any other system call
    wide_name = std::wstring();
    if (handle == nullptr) {
        return std::unexpected(fmt::format("Could not create the single-instance mutex {}: {}", name,
                                           system_message(last_error)));
    }
    // For an existing name, CreateMutexW still returns a valid handle. It is closed so this
    // process does not keep the other instance's mutex alive.
    if (last_error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(handle);
        return std::optional<SingleInstanceGuard>();
    }
    return std::optional<SingleInstanceGuard>(SingleInstanceGuard(handle));
}

}  // namespace trovik::platform
