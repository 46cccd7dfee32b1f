/*
 * Marks the listing entries that already have something at their name in the destination, walking
 * down a FolderChain of open folder handles. For each entry in listing order, the chain backs up
 * to the folders it shares with the entry's parent path, then pushes the rest. Neighbouring
 * entries thus reuse open folders. A folder that cannot be entered becomes a blocked prefix, so
 * later entries under it are passed over without another try.
 */
#include "existing_names.hpp"

#include <string>

#include "listing_index.hpp"
#include "names.hpp"
#include "quarvelin/platform/folder_chain.hpp"
#include "staging.hpp"
#include "written_path.hpp"

namespace quarvelin::archive {

std::vector<Flag> names_in_destination(const Listing& listing,
                                       const platform::Folder& destination) {
  std::vector<Flag> there(listing.entries.size(), 0);
  platform::FolderChain chain(destination);
  std::vector<std::string> held;  // the components the chain holds, as text
  // The folders below which nothing can be looked at: missing, a link, not a folder.
  std::string blocked;
  RawPaths raw_paths(listing);
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ArchiveEntry& entry = listing.entries[i];
    const std::string* raw = raw_paths.at(i);
    // The raw listed name is used when RawPaths has one for this entry, otherwise the entry's
    // path.
    const std::string& listed = raw != nullptr ? *raw : entry.path;
    const auto components = written_components(listed);
    // Names under a staging folder, and names needing repair, are never looked up and stay 0.
    if (components.empty() || is_staging_name(components.front())) continue;
    bool repairs = false;
    for (const auto component : components)
      repairs = repairs || needs_repair(component);
    if (repairs) continue;
    const std::string key = written_key(listed);
    // Only the latest blocked prefix is kept, components joined each with a trailing "/".
    if (!blocked.empty() && key.starts_with(blocked)) continue;
    // The chain down to the entry's folder: back up to what it shares, then on down.
    std::size_t shared = 0;
    // The last component is the name looked up, not a folder to hold, so sharing stops before it.
    // With held [a, b] and entry a/c/x, shared is 1: b is popped and c pushed.
    while (shared < held.size() && shared + 1 < components.size() &&
           held[shared] == components[shared])
      ++shared;
    while (held.size() > shared) {
      chain.pop();
      held.pop_back();
    }
    bool reached = true;
    while (held.size() + 1 < components.size()) {
      const std::string component(components[held.size()]);
      if (!chain.push(platform::path_from_utf8(component))) {
        blocked.clear();
        for (std::size_t k = 0; k <= held.size(); ++k)
          blocked += std::string(components[k]) + "/";
        reached = false;
        break;
      }
      held.push_back(component);
    }
    if (!reached) continue;
    auto folder = chain.current();
    if (!folder) continue;
    auto found = (*folder)->look_up(platform::path_from_utf8(std::string(components.back())));
    if (!found || !*found) continue;
    // A file entry counts for anything found there; a folder entry only for a folder.
    there[i] = !entry.is_folder || (*found)->kind == platform::EntryKind::folder;
  }
  return there;
}

}  // namespace quarvelin::archive
