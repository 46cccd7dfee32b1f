/*
 * Matches 7-Zip's standard error against the listing's file paths and gives each named file a
 * fault kind. An index from path to listing position is built for files alone. Each "ERROR: " line
 * is then tried at its " : " separators, earliest first, until the text after one is a listed
 * path. The text before that separator chooses the fault.
 */
#include "entry_errors.hpp"

#include <string>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {

std::unordered_map<std::size_t, Fault> entry_faults(const Listing& listing,
                                                    std::string_view errors) {
  std::unordered_map<std::string_view, std::size_t> by_path;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    // A path listed twice keeps its first index, since emplace does not replace.
    if (!listing.entries[i].is_folder) by_path.emplace(listing.entries[i].path, i);
  }
  std::unordered_map<std::size_t, Fault> faults;
  constexpr std::string_view kError = "ERROR: ";
  while (!errors.empty()) {
    const std::size_t end = errors.find('\n');
    std::string_view line = errors.substr(0, end);
    errors = end == std::string_view::npos ? std::string_view() : errors.substr(end + 1);
    // Lines ending in CRLF are read the same as those ending in LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(kError)) continue;
    line.remove_prefix(kError.size());
    for (std::size_t at = line.find(" : "); at != std::string_view::npos;
         at = line.find(" : ", at + 1)) {
      const auto found = by_path.find(line.substr(at + 3));
      if (found == by_path.end()) continue;
      const std::string what = platform::ascii_lower(line.substr(0, at));
      // The message is compared in lower case. "password" anywhere in it wins over the damage
      // prefixes, so "crc failed in encrypted file. wrong password?" counts as password.
      const Fault fault = what.find("password") != std::string::npos ? Fault::password
                          : what.starts_with("crc failed") || what.starts_with("data error")
                              ? Fault::damaged
                              : Fault::other;
      // A file named by several lines keeps the fault of the first.
      faults.emplace(found->second, fault);
      break;
    }
  }
  return faults;
}

}  // namespace quarvelin::archive
