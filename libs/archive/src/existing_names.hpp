// Under skip, the listed entries whose names the destination holds already: placing would
// leave what is there, so 7-Zip need not write them at all.
#pragma once

#include <vector>

#include "listing_index.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/platform/folder.hpp"

namespace quarvelin::archive {

// For each entry of the listing: whether something is at its name in the destination, which
// is reached through folders alone (never a link) under names that need no repair. A folder
// entry counts only where a folder is there. Holds a bounded number of handles.
std::vector<Flag> names_in_destination(const Listing& listing, const platform::Folder& destination);

}  // namespace quarvelin::archive
