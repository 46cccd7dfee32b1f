// UTF-8 and the system's UTF-16, for the Win32 code of this library.
#pragma once

#include <string>
#include <string_view>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::platform {

inline std::wstring to_wide(std::string_view utf8) {
  return path_from_utf8(utf8).native();
}

// Unpaired surrogates become U+FFFD.
inline std::string from_wide(std::wstring_view wide) {
  return path_to_utf8(std::filesystem::path(std::wstring(wide)));
}

}  // namespace quarvelin::platform
