// What placing does with one entry of the staging folder where it meets the destination: a
// pure function of what the entry is, what is at its name, the conflict policy and the marks
// the run gave the entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "quarvelin/archive/records.hpp"

namespace quarvelin::archive {

enum class StagedKind : std::uint8_t { file, folder, link };
// What is at the name in the destination; `unopenable`: a folder that cannot be entered.
enum class ExistingKind : std::uint8_t { none, file, folder, link, unopenable };

struct PlacingMarks {
  bool repaired = false;  // its name was repaired: it never replaces or joins anything
  bool damaged = false;   // not whole: placed only where its name is free
  bool reserved = false;  // its name is kept for staging folders: it is always numbered
  friend bool operator==(const PlacingMarks&, const PlacingMarks&) = default;
};

enum class PlacingAction : std::uint8_t {
  place,     // move it to the free name, never replacing what appears there meanwhile
  replace,   // move it over the file or link at the name, atomically
  merge,     // enter both folders and place the entry's contents into the existing one
  renumber,  // try the next numbered name
  skip,      // leave it: the policy keeps the existing entry
  refuse,    // not placed, and named in the report
};

// How numbered names are made: 7-Zip's "name_N.ext", or repair's "stem (N).ext".
enum class Numbering : std::uint8_t { seven_zip, repair };

struct PlacingDecision {
  PlacingAction action = PlacingAction::place;
  Numbering numbering = Numbering::seven_zip;  // for `renumber`
  std::string_view reason;                     // for `refuse`
  friend bool operator==(const PlacingDecision&, const PlacingDecision&) = default;
};

inline constexpr std::string_view kDamagedNameTaken = "damaged, and its name is taken";
inline constexpr std::string_view kFolderInTheWay = "a file or link is in the way of its folder";
inline constexpr std::string_view kFolderUnopenable = "the folder there cannot be opened";

// The one rule of placing:
// - a free name takes the entry, whatever it is;
// - a folder joins a folder of the same name;
// - a repaired name never replaces or joins anything: it takes "stem (N).ext";
// - a damaged file never replaces anything;
// - overwrite replaces a file or link with a file or link; skip keeps what is there; rename,
//   and a folder meeting a file (or a file a folder) under overwrite, take "name_N.ext";
// - under skip a folder that cannot join what is there is not placed, as 7-Zip's own skip
//   fails to create it.
PlacingDecision decide_placing(StagedKind staged, ExistingKind existing, ConflictPolicy policy,
                               PlacingMarks marks);

}  // namespace quarvelin::archive
