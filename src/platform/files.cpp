/*
 * Implements the parts of the file types that do not depend on the operating system: move
 * operations and destructors that hand over or discard open handles and temporary files,
 * whole-file reads, single-file atomic writes, and display text for paths. A moved-from object
 * keeps handle -1, slot -1 or done_ set, so its destructor removes nothing its new owner still
 * needs. write_file_atomically calls create, write and then commit; an early return on failure
 * lets the OutputFile destructor remove the temporary file.
 */
#include "platform/files.hpp"

#include <utility>

#include "files_os.hpp"  // beside this file: the part each system writes
#include "text/text.hpp"

namespace trovik::platform {

// The operating system's part lives beside this file, in files_posix.cpp or files_windows.cpp;
// what both would write alike is here.

OutputFile::OutputFile(std::filesystem::path destination, std::filesystem::path temporary, std::intptr_t handle,
                       int slot)
    : destination_(std::move(destination)), temporary_(std::move(temporary)), handle_(handle), slot_(slot) {}

// The source's handle becomes -1, so its later discard() returns at once and leaves the temporary
// file, now owned here, in place.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : destination_(std::move(other.destination_)), temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, -1)), slot_(std::exchange(other.slot_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // This object's own uncommitted temporary file is removed before the other's is taken
        // over.
        discard();
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        handle_ = std::exchange(other.handle_, -1);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

AtomicOutput::AtomicOutput(std::filesystem::path target, std::filesystem::path temporary, int slot)
    : target_(std::move(target)), temporary_(std::move(temporary)), slot_(slot) {}

AtomicOutput::AtomicOutput(AtomicOutput&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      slot_(std::exchange(other.slot_, -1)), done_(std::exchange(other.done_, true)) {}

AtomicOutput& AtomicOutput::operator=(AtomicOutput&& other) noexcept {
    if (this != &other) {
        if (!done_) os::discard_temporary(temporary_, slot_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        slot_ = std::exchange(other.slot_, -1);
        done_ = std::exchange(other.done_, true);
    }
    return *this;
}

AtomicOutput::~AtomicOutput() {
    if (!done_) os::discard_temporary(temporary_, slot_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(std::exchange(other.size_, 0)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

InputFile::~InputFile() { close(); }

std::intptr_t InputFile::release() { return std::exchange(handle_, -1); }

std::expected<std::string, std::string> InputFile::read_all() {
    // size_ is 64-bit and may exceed what a string can hold on a narrower build, so it is refused
    // before any allocation.
    if (size_ > std::string().max_size()) return std::unexpected(std::string("The file is too large to be read whole"));
    std::string data(static_cast<std::size_t>(size_), '\0');
    auto got = read_at(0, data.data(), data.size());
    if (!got) return std::unexpected(got.error());
    // read_at gives fewer bytes when the file shrank after opening, and the string is trimmed to
    // what was actually read.
    data.resize(*got);
    return data;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    return file->read_all();
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes) {
    auto file = OutputFile::create(target);
    if (!file) return std::unexpected(file.error());
    // A failed write returns here, and the destructor removes the temporary file.
    if (auto written = file->write(bytes); !written) return written;
    return file->commit();
}

std::string display_file_name(const std::filesystem::path& path) {
    auto name = path.filename();
    // For "docs/reports/" the filename is empty, so the parent "docs/reports" gives "reports".
    if (name.empty()) name = path.parent_path().filename();
    // A root such as "/", or a path ending in "..", has no usable final name, so the whole path is
    // shown.
    if (name.empty() || name == "..") return text::lossy_utf8(path_text(path));
    return text::lossy_utf8(path_text(name));
}

std::string display_path(const std::filesystem::path& path) { return text::lossy_utf8(path_text(path)); }

}  // namespace trovik::platform
