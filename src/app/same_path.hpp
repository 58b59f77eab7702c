#pragma once
// The equality under which the Merge and Create lists never hold one path twice, and the PDF
// test of dropped files. Both read a path as text, with Windows path syntax (drives, UNC
// shares, extended prefixes, slashes and backslashes alike), on every platform: a path may have
// been written on either.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovik::app {

// Textual, component-wise equality; never touches the file system. Byte-identical paths are
// the same; otherwise prefixes (drive letters without regard to case), root, ".." and names
// (byte for byte) must all agree, repeated and trailing separators and inner "." aside.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The final component when it is a name; none for a root, a bare prefix or a trailing "..".
std::optional<std::string_view> last_component(std::string_view path);

// The extension of the final component is exactly "pdf" (a leading dot starts no extension).
bool has_pdf_extension(const std::filesystem::path& path);

// The text a list row shows for a path: its final component, lossily converted; the whole
// path when it has none.
std::string list_entry_name(const std::filesystem::path& path);

}  // namespace trovik::app
