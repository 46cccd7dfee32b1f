// Entry names as the engine's name rules read them, and the names those rules make.
#pragma once

#include <cstdint>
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

// Whether repair changes the name (what sanitize_file_name says, without building the name).
bool needs_repair(std::string_view name);

// Repair's numbered name: "stem (N).ext", or "stem (N)" without an extension.
std::string numbered_file_name(std::string_view name, std::uint64_t n);

// 7-Zip's numbered name for a file in the way: "name_N.ext", or "name_N".
std::string seven_zip_numbered_name(std::string_view name, std::uint64_t n);

}  // namespace quarvelin::archive
