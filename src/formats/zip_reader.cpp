#include "formats/zip_reader.hpp"

#include <fmt/format.h>

#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "formats/limits.hpp"
#include "platform/files.hpp"
#include "text/text.hpp"

namespace trovik::formats {

namespace {

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

std::string archive_message(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text::lossy_utf8(text) : std::string("unknown error");
}

}  // namespace

std::expected<std::string, std::string> read_zip_member(const std::filesystem::path& archive_path,
                                                        std::string_view name) {
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return std::unexpected(std::string("Cannot start the ZIP reader"));
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_none(reader.get());
#ifdef _WIN32
    const int opened = archive_read_open_filename_w(reader.get(), archive_path.c_str(), 64 * 1024);
#else
    const int opened = archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024);
#endif
    if (opened != ARCHIVE_OK) {
        return std::unexpected(fmt::format("Cannot open {} as a ZIP archive: {}", platform::display_path(archive_path),
                                           archive_message(reader.get())));
    }
    archive_entry* entry = nullptr;
    for (std::size_t members = 0;; ++members) {
        if (members == limits::max_zip_members) {
            return std::unexpected(fmt::format("{} has more than {} members before {}", platform::display_path(archive_path),
                                               limits::max_zip_members, name));
        }
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return std::unexpected(fmt::format("{} has no member {}", platform::display_path(archive_path), name));
        }
        if (status < ARCHIVE_WARN) {
            return std::unexpected(fmt::format("Cannot read {} as a ZIP archive: {}", platform::display_path(archive_path),
                                               archive_message(reader.get())));
        }
        // The UTF-8 form does not depend on the locale; the other is the fallback for names
        // the archive gives in no known character set. Names are only compared, never made
        // into paths, so a member named "../content.xml" is just another member.
        const char* entry_name = archive_entry_pathname_utf8(entry);
        if (entry_name == nullptr) entry_name = archive_entry_pathname(entry);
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
        if (static_cast<std::size_t>(read) > limits::max_zip_member_bytes - content.size()) {
            return std::unexpected(fmt::format("{} of {} is larger than {} MiB", name, platform::display_path(archive_path),
                                               limits::max_zip_member_bytes / (1024 * 1024)));
        }
        content.append(buffer, static_cast<std::size_t>(read));
    }
    return content;
}

}  // namespace trovik::formats
