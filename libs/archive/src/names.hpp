// Entry names as the engine's name rules read them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {

// A name as the repair and renaming rules read it. A POSIX name is bytes, used in place: bytes
// that are not UTF-8 (a name in a local code page) stay as they are, and only what the rules
// replace changes. On Windows the name as UTF-8, UTF-16 units that form no character
// replaced, kept in `storage`.
template <class Native>
std::string_view name_text(const Native& native, std::string& storage) {
  if constexpr (std::is_same_v<Native, std::string>) {
    return native;
  } else {
    storage = platform::path_to_utf8(std::filesystem::path(native));
    return storage;
  }
}

}  // namespace quarvelin::archive
