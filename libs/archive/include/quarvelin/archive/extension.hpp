// The file-name extension rule shared by the engine, and the archive kind a path names.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quarvelin/archive/records.hpp"

namespace quarvelin::archive {

// The last component of a path given as text. Components are separated by "\" or "/"; empty
// and "." components are skipped and a leading drive prefix ("C:") is not part of the name.
// None when the last component is ".." or the path has no component.
std::optional<std::string_view> file_name_of(std::string_view path);

// A file name split at its last ".": the stem before it and the extension after it. A name
// without a ".", or whose only "." is its first character, is all stem and has no extension;
// a name that ends in "." has the empty extension.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
NameParts split_file_name(std::string_view name);

// The extension of a path given as text (the file name's extension), or none.
std::optional<std::string_view> extension_of(std::string_view path);

// The extension of an archive entry's listed path as 7-Zip writes the entry on this system:
// only on Windows does a "\\" separate components; elsewhere it is part of the name.
std::optional<std::string_view> entry_extension_of(std::string_view path);

// zip or rar by the path's extension, ASCII letters compared without case; none otherwise.
std::optional<ArchiveFormat> archive_format_from_path(const std::filesystem::path& path);

}  // namespace quarvelin::archive
