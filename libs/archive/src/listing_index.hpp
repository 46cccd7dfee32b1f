// What the engine keeps of a listing by entry index: the bytes 7-Zip printed for names that
// are not UTF-8, and yes-or-no marks.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "quarvelin/archive/listing.hpp"

namespace quarvelin::archive {

// A yes or no for each entry of a listing (bytes, not the bits of std::vector<bool>).
using Flag = unsigned char;

// Reads a listing's raw names by entry index, the indices asked in ascending order.
class RawPaths {
 public:
  explicit RawPaths(const Listing& listing) : raw_(listing.raw_paths) {}
  // The bytes of the entry's name where they are not its `path`; none otherwise.
  const std::string* at(std::size_t index) {
    while (next_ < raw_.size() && raw_[next_].first < index)
      ++next_;
    return next_ < raw_.size() && raw_[next_].first == index ? &raw_[next_].second : nullptr;
  }

 private:
  const std::vector<std::pair<std::size_t, std::string>>& raw_;
  std::size_t next_ = 0;
};

}  // namespace quarvelin::archive
