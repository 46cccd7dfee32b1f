// Moving what a 7-Zip run wrote into its staging folder into the destination, entry by entry,
// by the conflict policy.
#pragma once

#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

struct PlacingMarks {
  // Files 7-Zip reported damaged: placed only where their name is free.
  std::vector<platform::EntryInfo> damaged;
  // Entries whose names repair changed: they never replace anything and take the repair's
  // numbered names where theirs is taken.
  std::vector<platform::EntryInfo> renamed;
};

// Moves every entry of `staging` into `destination`, merging folders. Only folders are
// entered, never a link; a file that is in the way is replaced only under overwrite, by an
// atomic rename, and every other move never replaces what is there, also when it appeared a
// moment ago. Skip leaves the existing entry; rename, and a folder and a file that meet,
// take the next free name as 7-Zip's own renaming makes it ("name_1.ext"). What is not
// placed stays in the staging folder. A failure to move one entry does not stop the others;
// the first is the result.
Result<void, ArchiveError> place_entries(const platform::Folder& staging,
                                         const platform::Folder& destination, ConflictPolicy policy,
                                         const PlacingMarks& marks);

}  // namespace quarvelin::archive
