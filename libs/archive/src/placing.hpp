// Moving what a 7-Zip run wrote into its staging folder into the destination, entry by entry,
// as decide_placing says (placing_decision.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/folder.hpp"
#include "staged_tree.hpp"

namespace quarvelin::archive {

// What placing did with the entries it was given, beyond placing them whole.
struct PlacingResult {
  // Entries not placed, each with why: the files of a folder that was not placed are named
  // one by one. Files 7-Zip failed are not among them: 7-Zip's own verdict names them.
  std::vector<std::pair<std::string, std::string>> not_placed;
  std::vector<std::string> damaged_placed;  // placed where their names were free
  // Placed, but still with the staging folder's rights (for the user alone), and why.
  std::vector<std::string> private_rights;
  std::uint64_t healed = 0;  // placed under a repaired name
  bool stopped = false;      // quitting began: the rest was left
};

// Places the staged tree into the destination. Only folders are entered, never a link. A file
// in the way is replaced only by an atomic rename; every other move never replaces what is
// there, also when it appeared a moment ago. Names are repaired as they are placed: a
// repaired name takes the first "stem (N).ext" that is free in the destination and is no
// other staged entry's name beside it. A move the system refuses fails that entry alone, with
// the system's text; only a name taken meanwhile moves on to the next name. A move across
// volumes (a mount point inside the destination) copies to a hidden name beside the target
// and renames that into place. What is placed takes the rights its new folder passes on, not
// the private staging folder's. Quitting stops it between entries: what was placed stays
// whole.
PlacingResult place_staged(StagedTree& tree, const platform::Folder& staging,
                           const platform::Folder& destination, ConflictPolicy policy,
                           const Listing& listing);

// For tests: called with the path of each destination folder that placing is about to enter,
// before it opens it.
void set_entering_seam(std::function<void(const std::filesystem::path&)> seam);

}  // namespace quarvelin::archive
