// Name repair: renames extracted entries whose names Windows cannot hold (reserved characters,
// control characters, trailing dots and blanks, device names).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

struct SanitizedName {
  std::string name;
  bool changed = false;
  friend bool operator==(const SanitizedName&, const SanitizedName&) = default;
};
SanitizedName sanitize_file_name(std::string_view name);

// The sibling "stem (N).ext" of the path ("stem (N)" without an extension).
std::filesystem::path numbered_name(const std::filesystem::path& path, std::uint64_t n);

// The path as name repair hands it to the system: on Windows absolute, with "\" separators and
// in the extended-length form, so that names the ordinary path rules would alter (a trailing
// "." or " ", CON, nul.txt) and paths past 260 characters are reached as they are; elsewhere
// the path unchanged.
std::filesystem::path exact_path(const std::filesystem::path& path);

// Walks the folder depth first and renames every entry whose name needs repair (to a numbered
// name when the repaired one is taken), adding one to `summary.healed` per rename. Links are
// renamed like files and never walked through. The first failure ends the walk with Io.
Result<void, ArchiveError> heal_tree(const std::filesystem::path& folder, ExtractSummary& summary);

// The same walk on an open folder, every entry reached through the folder above it; a rename
// never replaces an entry. With `renamed`, the identity of each entry it renamed is added.
Result<void, ArchiveError> heal_folder(const platform::Folder& folder, ExtractSummary& summary,
                                       std::vector<platform::EntryInfo>* renamed = nullptr);

// The components of a listed path as 7-Zip writes them into the destination: separated by
// "/" (and "\" on Windows), with "", "." and ".." components skipped.
std::vector<std::string_view> written_components(std::string_view path);

}  // namespace quarvelin::archive
