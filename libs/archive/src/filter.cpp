// The plan's extension filter.
#include "quarvelin/archive/filter.hpp"

#include "quarvelin/archive/extension.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {

// The text is trimmed by trim_unicode, stripped of every leading dot, and then lowered in ASCII,
// so " ..ZIP" becomes "zip".
std::string normalize_extension(std::string_view text) {
  std::string_view trimmed = platform::trim_unicode(text);
  while (!trimmed.empty() && trimmed.front() == '.')
    trimmed.remove_prefix(1);
  return platform::ascii_lower(trimmed);
}

ExtensionFilter::ExtensionFilter(const std::vector<std::string>& extensions) {
  for (const auto& ext : extensions)
    wanted_.insert(normalize_extension(ext));
}

bool ExtensionFilter::keeps(std::string_view name) const {
  // The name is split by the host's path rules. A name with no extension, a leading-dot name such
  // as ".hidden", or one ending in ".." is never kept.
  const auto ext = entry_extension_of(name);
  return ext && wanted_.contains(platform::ascii_lower(*ext));
}

std::vector<std::string> select_by_extension(const std::vector<std::string>& names,
                                             const std::vector<std::string>& extensions) {
  // The kept names stay in their given order, duplicates included.
  std::vector<std::string> kept;
  const ExtensionFilter filter(extensions);
  for (const auto& name : names) {
    if (filter.keeps(name)) kept.push_back(name);
  }
  return kept;
}

}  // namespace quarvelin::archive
