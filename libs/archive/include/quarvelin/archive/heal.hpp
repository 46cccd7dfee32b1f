// Name repair: renames extracted entries whose names Windows cannot hold (reserved characters,
// control characters, trailing dots and blanks, device names).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/files.hpp"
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

// What a destination held before 7-Zip wrote into it, so that a repair can leave the user's
// own entries alone: the names at its top level, and, below the names the archive brings,
// every entry whose name repair would change, by identity; with `every_entry`, also the path
// of every entry below those names, so that what a failed run made can be told apart.
class PriorEntries {
 public:
  // Looks at the destination as it is now; one that does not exist yet holds nothing.
  Result<void, ArchiveError> record(const std::filesystem::path& destination,
                                    const std::vector<std::string>& archive_names,
                                    bool every_entry = false);

  bool had_top_level(const std::filesystem::path& name) const;
  // Whether the entry at the path was there before and has not been written since: the same
  // folder, or the same file or link unchanged. A failed look-up is an error: it must not
  // make a user's file the extraction's.
  Result<bool, platform::IoError> unchanged(const std::filesystem::path& path) const;

 private:
  std::unordered_set<std::filesystem::path::string_type> top_level_;
  std::unordered_map<std::uint64_t, std::vector<platform::FileIdentity>> by_file_id_;
  bool every_entry_ = false;
  std::unordered_set<std::filesystem::path::string_type> paths_;  // with every_entry
  friend class PriorRecorder;
  friend Result<void, ArchiveError> remove_created(const std::filesystem::path&,
                                                   const std::vector<std::string>&,
                                                   const PriorEntries&);
};

// The repair for a destination that may hold the user's own files: every entry the
// extraction wrote, numbered copies included, is repaired, and nothing that `before` shows
// to be the user's is renamed. Top-level entries that were there before and that the
// archive does not name are not walked; a folder that was there before keeps its name while
// what the extraction put into it is repaired.
Result<void, ArchiveError> heal_extracted(const std::filesystem::path& destination,
                                          const std::vector<std::string>& archive_names,
                                          const PriorEntries& before, ExtractSummary& summary);

// Removes what an extraction that failed made in the destination: every entry that `before`
// (recorded with every_entry) does not show, at the top level and below the names the archive
// brings. Nothing that was there before is removed. The first failure ends it with Io.
Result<void, ArchiveError> remove_created(const std::filesystem::path& destination,
                                          const std::vector<std::string>& archive_names,
                                          const PriorEntries& before);

// The components of a listed path as 7-Zip writes them into the destination: separated by
// "/" (and "\" on Windows), with "", "." and ".." components skipped.
std::vector<std::string_view> written_components(std::string_view path);

// The distinct first components of the listed paths, in listing order, as 7-Zip writes them
// into the destination.
std::vector<std::string> top_level_names(const std::vector<ArchiveEntry>& entries);

}  // namespace quarvelin::archive
