// What one 7-Zip run wrote into its staging folder, read once after 7-Zip has exited, with
// what placing must know of each entry: its listing entry, whether 7-Zip failed it, whether
// it came out whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "entry_errors.hpp"
#include "listing_index.hpp"
#include "placing_decision.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

struct StagedEntry {
  std::filesystem::path name;  // in the staging folder, in the system's own form
  StagedKind kind = StagedKind::file;
  std::string key;                    // its path below the staging folder, "/" between names
  std::optional<std::size_t> listed;  // its entry in the listing, when one matches
  bool failed = false;                // 7-Zip failed it (a password or another fault): never placed
  bool damaged = false;  // not whole: 7-Zip said so, or its size is not its listed size
  // Folders: whether the whole folder can move in one piece (nothing below it needs a
  // decision of its own), and whether it holds nothing but failed files.
  bool clean = true;
  bool only_failed = false;
  std::vector<StagedEntry> children;
};

// What the survey is told of the run.
struct SurveyInput {
  const Listing& listing;
  const std::unordered_map<std::size_t, Fault>& faults;
  // 7-Zip failed: a file that matches no listing entry may be cut off, and counts as damaged.
  bool verdict_failed = false;
  // Where 7-Zip roots an absolute link target (its output folder, as it saw it), and where
  // such a link must lead once placed.
  std::vector<std::string> link_roots;
  std::string destination_root;
};

struct StagedTree {
  std::vector<StagedEntry> top;
  std::vector<Flag> matched;  // by listing index: a staged entry matches it
  bool stopped = false;       // quitting began during the survey
};

// Reads the staging folder whole, holding a bounded number of handles at any depth. A link
// whose target 7-Zip rooted in its output folder is made to lead to the same place below the
// destination.
Result<StagedTree, platform::IoError> survey_staging(const platform::Folder& output,
                                                     const SurveyInput& input);

// The entry's name as the repair and naming rules read it.
std::string entry_name_text(const std::filesystem::path& name);

}  // namespace quarvelin::archive
