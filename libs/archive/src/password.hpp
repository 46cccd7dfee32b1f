// How a password reaches 7-Zip: trimmed, as one line on its standard input.
#pragma once

#include <optional>
#include <string>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {

// The standard-input line for a password; none when there is none or it is blank.
inline std::optional<std::string> password_line(const std::optional<std::string>& password) {
  if (!password) return std::nullopt;
  const std::string_view trimmed = platform::trim_unicode(*password);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed) + "\n";
}

}  // namespace quarvelin::archive
