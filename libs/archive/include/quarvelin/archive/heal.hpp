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

// Walks the folder depth first and renames every entry whose name needs repair (to a numbered
// name when the repaired one is taken), adding one to `summary.healed` per rename. Links are
// renamed like files and never walked through. The first failure ends the walk with Io.
Result<void, ArchiveError> heal_tree(const std::filesystem::path& folder, ExtractSummary& summary);

// The same repair for the named entries of the folder only, each with its sub-tree, in order;
// a name that is not there is passed over.
Result<void, ArchiveError> heal_entries(const std::filesystem::path& folder,
                                        const std::vector<std::string>& names,
                                        ExtractSummary& summary);

// The distinct first components of the listed paths, in listing order, as 7-Zip writes them
// into the destination ("", "." and ".." components skipped).
std::vector<std::string> top_level_names(const std::vector<ArchiveEntry>& entries);

}  // namespace quarvelin::archive
