/*
 * Reads one named member of a ZIP archive into memory through libarchive, feeding the archive in
 * from a platform InputFile by way of three callbacks. read_zip_member opens the file and wraps it
 * in an ArchiveInput whose offset `at` is the one state that the read, skip and seek callbacks
 * share. It registers those callbacks and opens the reader, then walks member headers until one
 * matches `name` and copies that member's data in 64 KiB blocks. Both the header walk and the copy
 * are capped by the limits in formats/limits.hpp. The ArchiveInput has to outlive the reader,
 * because libarchive calls back into it until the reader is freed.
 */
#include "formats/zip_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "formats/limits.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::formats {

namespace {

// Lets the unique_ptr free the reader on every return path of read_zip_member, early errors
// included.
struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// archive_error_string can yield null when no error text is set, so a fixed text stands in; any
// other text goes through text::lossy_utf8 before it enters a message.
std::string archive_message(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text::lossy_utf8(text) : std::string("unknown error");
}

// The archive as libarchive reads it: through the input file, seekable so that the central
// directory can be used, and never past the file's size.
struct ArchiveInput {
    platform::InputFile file;
    // Offset of the next read: read_input moves it forward by the bytes it got, while skip_input
    // and seek_input set it directly.
    std::uint64_t at = 0;
    // The block handed to libarchive on each read; the next read callback overwrites it.
    char buffer[64 * 1024];
};

// Read callback: reads up to one buffer at `at` and hands libarchive the count. A count of zero is
// passed on unchanged, which libarchive takes as the end of the data. The error text goes in
// through "%s", so a percent sign inside it is not read as a format directive.
la_ssize_t read_input(archive* reader, void* data, const void** block) {
    auto& input = *static_cast<ArchiveInput*>(data);
    auto got = input.file.read_at(input.at, input.buffer, sizeof input.buffer);
    if (!got) {
        archive_set_error(reader, EIO, "%s", got.error().c_str());
        return ARCHIVE_FATAL;
    }
    input.at += *got;
    *block = input.buffer;
    return static_cast<la_ssize_t>(*got);
}

// Skip callback, clamped to what remains of the file. For example, with size 100, at 90 and a
// request of 50, it skips 10 and leaves at 100. A non-positive request, or a position already at
// or past the end, skips nothing.
la_int64_t skip_input(archive*, void* data, la_int64_t request) {
    auto& input = *static_cast<ArchiveInput*>(data);
    if (request <= 0 || input.at >= input.file.size()) return 0;
    const auto skipped = std::min(static_cast<std::uint64_t>(request), input.file.size() - input.at);
    input.at += skipped;
    return static_cast<la_int64_t>(skipped);
}

// Seek callback: SEEK_SET counts from 0, SEEK_END from the file size, and any other whence from
// `at`. For example, with size 1000, SEEK_END and offset -22, at becomes 978 and 978 is returned.
la_int64_t seek_input(archive*, void* data, la_int64_t offset, int whence) {
    auto& input = *static_cast<ArchiveInput*>(data);
    // The size is clamped to INT64_MAX so that converting it to the signed type cannot wrap.
    const auto size = static_cast<la_int64_t>(std::min<std::uint64_t>(input.file.size(), INT64_MAX));
    const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_END ? size : static_cast<la_int64_t>(input.at);
    // Tested before the addition is made, so the signed sum never overflows; a target before
    // offset 0 is refused as fatal.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return ARCHIVE_FATAL;
    input.at = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

}  // namespace

std::expected<std::string, std::string> read_zip_member(const std::filesystem::path& archive_path,
                                                        std::string_view name) {
    auto file = platform::InputFile::open(archive_path);
    if (!file) return std::unexpected(fmt::format("Cannot read {}: {}", platform::display_path(archive_path), file.error()));
    // Declared before the reader, which reads through it until it is freed.
    auto input = std::make_unique<ArchiveInput>(std::move(*file));
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return std::unexpected(std::string("Cannot start the ZIP reader"));
    // Only the ZIP format and no outer filter are enabled; a member's own compression is handled
    // inside the ZIP format reader.
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_none(reader.get());
    archive_read_set_callback_data(reader.get(), input.get());
    archive_read_set_read_callback(reader.get(), read_input);
    archive_read_set_skip_callback(reader.get(), skip_input);
    archive_read_set_seek_callback(reader.get(), seek_input);
    // The seek callback registered above is what lets the ZIP reader use the central directory
    // once the archive is opened.
    const int opened = archive_read_open1(reader.get());
    if (opened != ARCHIVE_OK) {
        return std::unexpected(fmt::format("Cannot open {} as a ZIP archive: {}", platform::display_path(archive_path),
                                           archive_message(reader.get())));
    }
    archive_entry* entry = nullptr;
    // The cap is tested before each header is read, so at most max_zip_members headers are read.
    // The search fails at the cap even when the next member would have matched.
    for (std::size_t members = 0;; ++members) {
        if (members == limits::max_zip_members) {
            return std::unexpected(fmt::format("{} has more than {} members before {}", platform::display_path(archive_path),
                                               limits::max_zip_members, name));
        }
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return std::unexpected(fmt::format("{} has no member {}", platform::display_path(archive_path), name));
        }
        // A warning does not stop the search; only statuses below ARCHIVE_WARN (failed or fatal)
        // end it.
        if (status < ARCHIVE_WARN) {
            return std::unexpected(fmt::format("Cannot read {} as a ZIP archive: {}", platform::display_path(archive_path),
                                               archive_message(reader.get())));
        }
        // The UTF-8 form does not depend on the locale; the other is the fallback for names
        // the archive gives in no known character set. Names are only compared, never made
        // into paths, so a member named "../content.xml" is just another member.
        const char* entry_name = archive_entry_pathname_utf8(entry);
        if (entry_name == nullptr) entry_name = archive_entry_pathname(entry);
        // Breaking here leaves the reader at this member, so the loop below reads its data; a
        // later member with the same name is never reached.
        if (entry_name != nullptr && name == entry_name) break;
    }

    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t read = archive_read_data(reader.get(), buffer, sizeof buffer);
        if (read == 0) break;
        if (read < 0) {
            return std::unexpected(fmt::format("Cannot read {} of {}: {}", name, platform::display_path(archive_path),
                                               archive_message(reader.get())));
        }
        // Written as a subtraction because content.size() never exceeds the cap, so the difference
        // cannot wrap, whereas the sum content.size() + read could.
        if (static_cast<std::size_t>(read) > limits::max_zip_member_bytes - content.size()) {
            return std::unexpected(fmt::format("{} of {} is larger than {} MiB", name, platform::display_path(archive_path),
                                               limits::max_zip_member_bytes / (1024 * 1024)));
        }
        content.append(buffer, static_cast<std::size_t>(read));
    }
    return content;
}

}  // namespace trovik::formats
