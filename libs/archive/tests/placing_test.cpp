// The engine's inner rules on their own, without 7-Zip: where 7-Zip writes a listed path,
// what its error lines say of each entry, and what placing does where an entry meets the
// destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_errors.hpp"
#include "placing_decision.hpp"
#include "quarvelin/platform/system.hpp"
#include "written_path.hpp"

namespace quarvelin::archive {
namespace {

TEST(WrittenPath, TakesThePathAs7ZipWritesIt) {
  using Parts = std::vector<std::string_view>;
  EXPECT_EQ(written_components("a/b.txt"), (Parts{"a", "b.txt"}));
  EXPECT_EQ(written_components("../up.txt"), Parts{"up.txt"});
  EXPECT_EQ(written_components("/abs//x"), (Parts{"abs", "x"}));
  EXPECT_EQ(written_components("./dot/../y"), (Parts{"dot", "y"}));
  EXPECT_EQ(written_components(".."), Parts{});
  EXPECT_EQ(written_components("a\\b"), platform::is_windows() ? (Parts{"a", "b"}) : Parts{"a\\b"});
  EXPECT_EQ(written_key("/abs//x/./y"), "abs/x/y");
  EXPECT_EQ(written_key("../../"), "");
}

TEST(EntryFaults, NamesEachListedFileWith7ZipsWordOnIt) {
  Listing listing;
  for (const char* path : {"a.txt", "dir", "dir/b : c.txt", "d.bin", "e.txt", "f.txt"}) {
    listing.entries.push_back({path, 1, std::string_view(path) == "dir", true});
  }
  const auto faults =
      entry_faults(listing,
                   "ERROR: Wrong password : a.txt\r\n"
                   "ERROR: Data Error in encrypted file. Wrong password? : dir/b : c.txt\n"
                   "ERROR: CRC Failed : d.bin\n"
                   "ERROR: Data Error : e.txt\n"
                   "ERROR: Unsupported Method : f.txt\n"
                   "ERROR: CRC Failed : dir\n"          // a folder: no file
                   "ERROR: CRC Failed : missing.txt\n"  // not listed
                   "System ERROR: errno=28 : No space left on device\n"
                   "  ERROR: CRC Failed : d.bin");  // not at the start
  const std::unordered_map<std::size_t, Fault> expected = {{0, Fault::password},
                                                           {2, Fault::password},
                                                           {3, Fault::damaged},
                                                           {4, Fault::damaged},
                                                           {5, Fault::other}};
  EXPECT_EQ(faults, expected);
}

TEST(PlacingDecision, OneRowPerCase) {
  using A = PlacingAction;
  using E = ExistingKind;
  using K = StagedKind;
  using P = ConflictPolicy;
  const PlacingMarks plain{};
  const PlacingMarks repaired{true, false, false};
  const PlacingMarks damaged{false, true, false};
  const PlacingMarks both{true, true, false};
  const PlacingMarks reserved{false, false, true};
  const PlacingDecision place{A::place, {}, {}};
  const PlacingDecision replace{A::replace, {}, {}};
  const PlacingDecision merge{A::merge, {}, {}};
  const PlacingDecision skip{A::skip, {}, {}};
  const PlacingDecision seven_zip{A::renumber, Numbering::seven_zip, {}};
  const PlacingDecision repair{A::renumber, Numbering::repair, {}};
  const PlacingDecision taken{A::refuse, {}, kDamagedNameTaken};
  const PlacingDecision in_the_way{A::refuse, {}, kFolderInTheWay};
  const PlacingDecision unopenable{A::refuse, {}, kFolderUnopenable};
  struct Row {
    const char* what;
    K staged;
    E existing;
    P policy;
    PlacingMarks marks;
    PlacingDecision expected;
  };
  const Row rows[] = {
      // A free name takes anything.
      {"file, free", K::file, E::none, P::skip, plain, place},
      {"folder, free", K::folder, E::none, P::overwrite, plain, place},
      {"damaged file, free", K::file, E::none, P::overwrite, damaged, place},
      {"repaired a:b.txt, a_b.txt free", K::file, E::none, P::rename, repaired, place},
      // Files that meet files: the three policies, as 7-Zip's switches do.
      {"overwrite", K::file, E::file, P::overwrite, plain, replace},
      {"overwrite a link", K::file, E::link, P::overwrite, plain, replace},
      {"a link over a file", K::link, E::file, P::overwrite, plain, replace},
      {"skip", K::file, E::file, P::skip, plain, skip},
      {"rename: f_1.txt", K::file, E::file, P::rename, plain, seven_zip},
      // A file that meets a folder is never put in it.
      {"file meets folder, overwrite", K::file, E::folder, P::overwrite, plain, seven_zip},
      {"file meets folder, skip", K::file, E::folder, P::skip, plain, skip},
      {"file meets closed folder", K::file, E::unopenable, P::overwrite, plain, seven_zip},
      {"link meets folder", K::link, E::folder, P::overwrite, plain, seven_zip},
      // Folders join folders, and take the next name where something else is there.
      {"folder meets folder", K::folder, E::folder, P::skip, plain, merge},
      {"folder meets file, overwrite", K::folder, E::file, P::overwrite, plain, seven_zip},
      {"folder meets link, rename", K::folder, E::link, P::rename, plain, seven_zip},
      {"folder meets closed folder", K::folder, E::unopenable, P::rename, plain, seven_zip},
      // Under skip 7-Zip cannot create such a folder: not placed, and its files named.
      {"folder meets file, skip", K::folder, E::file, P::skip, plain, in_the_way},
      {"folder meets link, skip", K::folder, E::link, P::skip, plain, in_the_way},
      {"folder meets closed folder, skip", K::folder, E::unopenable, P::skip, plain, unopenable},
      // A repaired name never replaces or joins: a:b.txt beside a_b.txt is a_b (1).txt, and
      // bad|dir beside bad_dir is bad_dir (1).
      {"repaired, taken, overwrite", K::file, E::file, P::overwrite, repaired, repair},
      {"repaired, taken, skip", K::file, E::file, P::skip, repaired, repair},
      {"repaired folder, folder there", K::folder, E::folder, P::overwrite, repaired, repair},
      // A damaged file never replaces anything.
      {"damaged, overwrite", K::file, E::file, P::overwrite, damaged, taken},
      {"damaged, rename", K::file, E::file, P::rename, damaged, taken},
      {"damaged, skip", K::file, E::link, P::skip, damaged, taken},
      {"damaged meets folder", K::file, E::folder, P::rename, damaged, taken},
      {"damaged and repaired", K::file, E::file, P::overwrite, both, repair},
      // A staging folder's name at the top is always numbered, free or not.
      {"staging name, free", K::folder, E::none, P::skip, reserved, seven_zip},
      {"staging name, taken", K::file, E::file, P::skip, reserved, seven_zip},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(decide_placing(row.staged, row.existing, row.policy, row.marks), row.expected)
        << row.what;
  }
}

}  // namespace
}  // namespace quarvelin::archive
