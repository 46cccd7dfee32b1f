// Listed paths as 7-Zip writes them below its output folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::archive {

// The components of a listed path as 7-Zip writes them: separated by "/" (and "\" on
// Windows), with "", "." and ".." components skipped.
std::vector<std::string_view> written_components(std::string_view path);

// The same components joined by "/": the key under which a staged entry is matched with its
// listing.
std::string written_key(std::string_view path);

}  // namespace quarvelin::archive
