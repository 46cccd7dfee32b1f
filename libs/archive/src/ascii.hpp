// A fast test shared by the hot loops: most names and 7-Zip lines are plain ASCII, which is
// valid UTF-8 without a closer look.
#pragma once

#include <algorithm>
#include <string_view>

namespace quarvelin::archive {

inline bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace quarvelin::archive
