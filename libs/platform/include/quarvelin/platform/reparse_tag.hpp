// What a Windows reparse point makes of an entry, by its tag. Only a name surrogate (a symbolic
// link, a junction, a container's link) stands for another entry and counts as a link; every
// other tag (a cloud client's placeholder, deduplication, an app execution alias) leaves a
// folder a folder and a file a file. Plain functions, the same on every system.
#pragma once

#include <cstdint>

#include "quarvelin/platform/directory.hpp"

namespace quarvelin::platform {

// Whether the tag marks a name surrogate: bit 29 of the tag, as IsReparseTagNameSurrogate
// tests it.
constexpr bool is_name_surrogate(std::uint32_t tag) noexcept {
  return (tag & 0x20000000u) != 0;
}

// The kind of an entry from what the system says of it: whether it is a directory, whether it
// is a reparse point, and the point's tag.
constexpr EntryKind entry_kind(bool directory, bool reparse_point, std::uint32_t tag) noexcept {
  if (reparse_point && is_name_surrogate(tag)) return EntryKind::link;
  return directory ? EntryKind::folder : EntryKind::file;
}

}  // namespace quarvelin::platform
