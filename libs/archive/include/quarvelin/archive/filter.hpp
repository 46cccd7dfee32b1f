// The plan's extension filter: which file names it keeps.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quarvelin::archive {

// An extension of the plan's filter in its compared form: trimmed, leading dots removed, ASCII
// letters in lower case.
std::string normalize_extension(std::string_view text);

// The plan's extensions in their compared form: keeps a name whose extension, ASCII case
// folded, is among them.
class ExtensionFilter {
 public:
  explicit ExtensionFilter(const std::vector<std::string>& extensions);
  bool keeps(std::string_view name) const;

 private:
  std::unordered_set<std::string> wanted_;
};

// The names whose extension (ASCII case folded) is among the normalized extensions, in order.
std::vector<std::string> select_by_extension(const std::vector<std::string>& names,
                                             const std::vector<std::string>& extensions);

}  // namespace quarvelin::archive
