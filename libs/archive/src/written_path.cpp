/*
 * Splits a listed path into the components 7-Zip writes below its output folder, and joins them
 * into the key that staged entries are matched by.
 */
#include "written_path.hpp"

#include <optional>

#include "quarvelin/platform/system.hpp"

namespace quarvelin::archive {
namespace {

// The next component of a listed path that 7-Zip writes, taken off its front; none at the end.
std::optional<std::string_view> next_written_component(std::string_view& path) {
  // On POSIX a backslash is part of a name, not a separator.
  const std::string_view separators = platform::is_windows() ? "/\\" : "/";
  while (!path.empty()) {
    const std::size_t end = path.find_first_of(separators);
    const std::string_view component = path.substr(0, end);
    // Empty, "." and ".." components are dropped, not resolved. "a//./b/../c" gives a, b and c,
    // and so the key "a/b/c".
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (!component.empty() && component != "." && component != "..") return component;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> written_components(std::string_view path) {
  std::vector<std::string_view> components;
  while (const auto component = next_written_component(path))
    components.push_back(*component);
  return components;
}

std::string written_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  // A path made only of skipped components gives an empty key.
  while (const auto component = next_written_component(path)) {
    if (!key.empty()) key += '/';
    key += *component;
  }
  return key;
}

}  // namespace quarvelin::archive
