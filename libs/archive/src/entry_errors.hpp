// 7-Zip's word on the entries it could not extract, read from its standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "quarvelin/archive/listing.hpp"

namespace quarvelin::archive {

enum class Fault : std::uint8_t {
  password,  // the password does not open it, for certain or as 7-Zip suspects
  damaged,   // its data does not match its checksum, or cannot be decoded
  other,     // any other error that names it
};

// The fault of each file 7-Zip named, by the file's place in the listing: lines
// "ERROR: WHAT : NAME" with NAME as the listing gives it. A name may hold " : " itself, so
// every separator is tried; a line that names no listed file is left out.
std::unordered_map<std::size_t, Fault> entry_faults(const Listing& listing,
                                                    std::string_view errors);

}  // namespace quarvelin::archive
