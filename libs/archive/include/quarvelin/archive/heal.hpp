// Name repair: renames extracted entries whose names Windows cannot hold (reserved characters,
// control characters, trailing dots and blanks, device names).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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
// name when the repaired one is taken), adding one to `summary.healed` per rename. Each
// folder's names are read before any is renamed; links are renamed like files and never
// walked through, and the walk holds a bounded number of handles at any depth. The first
// failure ends the walk with Io.
//
// The extraction does not call it: it repairs the names of what it places as it places them
// (see extract.hpp), and never touches the user's own entries.
Result<void, ArchiveError> heal_tree(const std::filesystem::path& folder, ExtractSummary& summary);

}  // namespace quarvelin::archive
