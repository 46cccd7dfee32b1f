/*
 * Builds the sentences with which a failed target names the files that did not come out. Counted
 * phrases come from `count_of_files`, and `names_text` shows at most `kNamesInReport` names before
 * an " and N more" tail. `placing_text` builds up to three such parts and joins them with
 * `joined_reasons`.
 */
#include "outcome_text.hpp"

#include <algorithm>

namespace quarvelin::archive {

std::string count_of_files(std::size_t count, std::string_view one, std::string_view many) {
  // The count is joined directly to the words, so the words carry their own leading space. For
  // example, (3, " file was", " files were") gives "3 files were".
  return std::to_string(count) + std::string(count == 1 ? one : many);
}

std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesInReport; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  // With 7 names, the first five are joined by ", " and " and 2 more" is added.
  if (names.size() > kNamesInReport) {
    text += " and " + std::to_string(names.size() - kNamesInReport) + " more";
  }
  return text;
}

std::optional<std::string> not_extracted_text(const std::vector<std::string>& names,
                                              std::string_view why_one, std::string_view why_many) {
  if (names.empty()) return std::nullopt;
  // The reason text comes directly before the names, so it must end with its own separator or
  // space.
  return count_of_files(names.size(), " selected file was", " selected files were") +
         " not extracted: " + std::string(names.size() == 1 ? why_one : why_many) +
         names_text(names);
}

std::optional<std::string> placing_text(
    const std::vector<std::pair<std::string, std::string>>& not_placed,
    const std::vector<std::string>& damaged_placed,
    const std::vector<std::string>& private_rights) {
  std::vector<std::string> parts;
  if (!not_placed.empty()) {
    std::vector<std::string> named;
    named.reserve(not_placed.size());
    for (const auto& [name, why] : not_placed)
      named.push_back(name + " (" + why + ")");
    // Each name is sorted with its reason attached, so entries with the same name are ordered by
    // reason. The count is taken from `not_placed`, not from the shortened list.
    std::sort(named.begin(), named.end());
    parts.push_back(count_of_files(not_placed.size(), " file was", " files were") +
                    " not placed: " + names_text(named));
  }
  if (!damaged_placed.empty()) {
    std::vector<std::string> named = damaged_placed;
    std::sort(named.begin(), named.end());
    parts.push_back(count_of_files(named.size(), " damaged file was placed where its name was",
                                   " damaged files were placed where their names were") +
                    " free: " + names_text(named));
  }
  if (!private_rights.empty()) {
    std::vector<std::string> named = private_rights;
    std::sort(named.begin(), named.end());
    parts.push_back(count_of_files(named.size(), " file was", " files were") +
                    " placed with rights for you alone: " + names_text(named));
  }
  if (parts.empty()) return std::nullopt;
  return joined_reasons(parts);
}

std::string joined_reasons(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    const std::size_t end = part.find_last_not_of(" \t\r\n");
    // A part that is empty or only white space is skipped, so it adds no stray "; ".
    if (end == std::string::npos) continue;
    if (!text.empty()) text += "; ";
    text.append(part, 0, end + 1);
  }
  return text;
}

}  // namespace quarvelin::archive
