// The texts with which a target's failure names the files that did not come out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvelin::archive {

// How many names a failure shows before "and N more".
inline constexpr std::size_t kNamesInReport = 5;

// "1 file was" or "N files were", with the words given.
std::string count_of_files(std::size_t count, std::string_view one, std::string_view many);

// The first names, and how many more there are.
std::string names_text(const std::vector<std::string>& names);

// "N selected files were not extracted: " with why (for one file, for several) and the first
// names; none when there are no names.
std::optional<std::string> not_extracted_text(const std::vector<std::string>& names,
                                              std::string_view why_one, std::string_view why_many);

// What placing says of its entries: "N files were not placed: NAME (why), …" and "N damaged
// files were placed where their names were free: …" and "N files were placed with rights for
// you alone: NAME (why), …", the names in order; none when it has nothing to say.
std::optional<std::string> placing_text(
    const std::vector<std::pair<std::string, std::string>>& not_placed,
    const std::vector<std::string>& damaged_placed,
    const std::vector<std::string>& private_rights = {});

// Texts joined by "; ", each with trailing white space taken off.
std::string joined_reasons(const std::vector<std::string>& parts);

}  // namespace quarvelin::archive
