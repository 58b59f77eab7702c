/*
 * Writes a ZIP archive of named members with libarchive, so tests can build archive inputs. Each
 * member becomes a regular file whose size is set before its data are written.
 */
#include "formats/zip_fixtures.hpp"

#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

namespace trovik::test {

void write_zip(const std::filesystem::path& path, const ZipMembers& members, const std::string& compression) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    // The compression method is passed as a libarchive zip option string, and an unknown name
    // fails here, before any entry exists.
    const std::string option = "zip:compression=" + compression;
    if (archive_write_set_options(writer, option.c_str()) != ARCHIVE_OK ||
        archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) {
        archive_write_free(writer);
        throw std::runtime_error("cannot start a ZIP archive");
    }
    // Members go in the order ZipMembers iterates.
    for (const auto& [name, content] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, content.data(), content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

}  // namespace trovik::test
