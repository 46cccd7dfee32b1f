// What the extraction does with every file 7-Zip wrote where the destination, the file
// system or the names get in the way, with the real 7-Zip: each file is placed whole, placed
// as damaged where its name is free, or named in the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "extraction.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/folder.hpp"
#include "seven_zip_run.hpp"
#include "staging.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::tree_of;
using testing::u8;
using testing::write_file;
using Tree = std::set<std::string>;

// Runs each test with the real 7-Zip and the extraction helpers, zip, run_one and reasons among
// them, inherited from testing::Extraction.
class Edges : public testing::Extraction<testing::WithRealSevenZip> {
 protected:
  // The files below the folder with their contents (links as "-> TARGET").
  static std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& name : tree_of(folder)) {
      // tree_of marks folders with a trailing slash; only files and links are kept.
      if (name.ends_with('/')) continue;
      const auto path = folder / u8(name);
      // Links are not followed: their target text is recorded, so a link into another folder never
      // reads that folder's files.
      out[name] = fs::is_symlink(path) ? "-> " + fs::read_symlink(path).string() : read_file(path);
    }
    return out;
  }
  // A stored ZIP of the items, one of whose files' data no longer matches its checksum.
  fs::path damaged_zip(std::string_view name, std::vector<testing::ZipItem> items,
                       const std::string& damaged_data) {
    // The ZIP is stored, so each file's data appears verbatim in the archive bytes. Its first
    // occurrence is reversed in place at the same length, so the layout holds and only the
    // checksum fails, turning "12345" into "54321". The data must occur in the archive and must
    // not read the same reversed.
    const auto archive = dir / name;
    testing::write_stored_zip(archive, items);
    std::string bytes = read_file(archive);
    auto at = bytes.find(damaged_data);
    std::string changed = damaged_data;
    std::reverse(changed.begin(), changed.end());
    bytes.replace(at, changed.size(), changed);
    write_file(archive, bytes);
    return archive;
  }
};

// The inner half of the tests that need file systems of their own: run by the outer half in a
// private mount namespace (see run_with_private_mounts), with the folder in this variable.
constexpr const char* kMountedFolder = "QUARVELIN_TEST_MOUNTED_FOLDER";

// Creates each mount folder, passes the top folder to the child run in kMountedFolder, and reruns
// the test binary with the filter, each folder getting a file system of the given size.
void expect_mounted_run_passes(const std::string& filter, const fs::path& top,
                               const std::vector<std::pair<fs::path, std::uint64_t>>& mounts) {
  for (const auto& [folder, size] : mounts)
    fs::create_directories(folder);
  const testing::ScopedEnv folder(kMountedFolder, platform::path_to_utf8(top));
  const auto ran = testing::run_with_private_mounts(filter, mounts);
  if (!ran) GTEST_SKIP() << "no private mount namespace with a tmpfs can be made here";
  EXPECT_EQ(ran->exit_code, 0) << ran->output;
  // Exit code 0 alone would also pass when the filter matched no test, so the output must show
  // exactly one test passed.
  EXPECT_NE(ran->output.find("[  PASSED  ] 1 test"), std::string::npos) << ran->output;
}

// ":" is repaired to "_". On the second run the repaired name is taken, and under every policy,
// overwrite included, the file lands under the next number rather than replacing the first.
TEST_F(Edges, ARepairedNameExtractedAgainTakesTheNextNumberUnderEveryPolicy) {
  const auto archive = zip("notes.zip", {{"report: final version.txt", "final"}});
  for (const auto policy :
       {ConflictPolicy::overwrite, ConflictPolicy::skip, ConflictPolicy::rename}) {
    const auto out = dir / ("out-" + std::string(conflict_text(policy)));
    // One archive succeeds with no failures, and its third count shows one file healed.
    EXPECT_EQ(run_one(archive, out, std::nullopt, policy), (ExtractSummary{1, {}, 1}));
    EXPECT_EQ(run_one(archive, out, std::nullopt, policy), (ExtractSummary{1, {}, 1}));
    EXPECT_EQ(contents(out),
              (std::map<std::string, std::string>{{"report_ final version.txt", "final"},
                                                  {"report_ final version (1).txt", "final"}}))
        << conflict_text(policy);
  }
}

// The number must be free both in the destination and among the names staged in the same run.
TEST_F(Edges, ARepairedNameTakesTheFirstNumberFreeBesideTheStagedNamesAndInTheDestination) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> archive;
    std::map<std::string, std::string> destination;
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"a:b.txt into a folder that holds a_b.txt and a_b (1).txt",
       {{"a:b.txt", "colon"}},
       {{"a_b.txt", "mine"}, {"a_b (1).txt", "mine 1"}},
       {{"a_b.txt", "mine"}, {"a_b (1).txt", "mine 1"}, {"a_b (2).txt", "colon"}}},
      {"a:b.txt beside the archive's own a_b.txt, into a folder that holds a_b (1).txt",
       {{"a:b.txt", "colon"}, {"a_b.txt", "plain"}},
       {{"a_b (1).txt", "mine"}},
       {{"a_b.txt", "plain"}, {"a_b (1).txt", "mine"}, {"a_b (2).txt", "colon"}}},
      {"two names that repair the same way",
       {{"a:b.txt", "colon"}, {"a?b.txt", "question"}},
       {},
       {{"a_b.txt", "?"}, {"a_b (1).txt", "?"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto archive = zip("repair" + std::to_string(++n) + ".zip", c.archive);
    const auto out = dir / ("out" + std::to_string(n));
    fs::create_directories(out);
    for (const auto& [name, data] : c.destination)
      write_file(out / u8(name), data);
    // Case two: the archive's own a_b.txt holds the plain name and the user's a_b (1).txt holds
    // the first number, so the colon file takes (2).
    EXPECT_EQ(run_one(archive, out, std::nullopt, ConflictPolicy::overwrite).failed.size(), 0u)
        << c.what;
    auto found = contents(out);
    // Case three: only the set of names is checked, since either file may take the plain name.
    if (n == 3) {  // which of the two takes which name is the system's listing order
      for (auto& [name, data] : found)
        data = "?";
    }
    EXPECT_EQ(found, c.expected) << c.what;
  }
}

TEST_F(Edges, ANameThatCannotBeRepairedFailsItsFileAlone) {
  // Repair puts "_" before a device name and numbers a name that is taken: past the 255
  // bytes a name may have, the system refuses it, and that file alone is not placed.
  const std::string device = "CON." + std::string(251, 'a');
  // The device name is 255 bytes, so the "_" repair makes it 256. The colon name repairs to
  // exactly the twin's 255 bytes, which the twin already holds, and a number would make it longer
  // still.
  const std::string colon = std::string(250, 'x') + ":.txt";
  const std::string twin = std::string(250, 'x') + "_.txt";
  testing::write_stored_zip(
      dir / "long.zip", {{device, "device"}, {colon, "colon"}, {twin, "twin"}, {"ok.txt", "ok"}});
  const auto out = dir / "out";
  const auto summary = run_one(dir / "long.zip", out);
  const std::string too_long = platform::IoError::from_os(ENAMETOOLONG).text();
  // Both refusals are joined into a single failure, and no file counts as healed.
  ASSERT_EQ(reasons(summary).size(), 1u);
  EXPECT_EQ(summary.healed, 0u);
  const std::string& reason = summary.failed[0].reason;
  EXPECT_TRUE(reason.starts_with("2 files were not placed: ")) << reason;
  EXPECT_NE(reason.find(device + " (" + too_long + ")"), std::string::npos) << reason;
  EXPECT_NE(reason.find(colon + " (" + too_long + ")"), std::string::npos) << reason;
  EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{twin, "twin"}, {"ok.txt", "ok"}}));

  // A long name that repair changes lands under its repaired name; again, it has no room for
  // a number.
  testing::write_stored_zip(dir / "colon.zip", {{colon, "colon"}});
  // Into an empty folder the colon file takes its repaired 255-byte name and counts as healed.
  EXPECT_EQ(run_one(dir / "colon.zip", dir / "again"), (ExtractSummary{1, {}, 1}));
  // The second run finds that name taken and cannot add a number within 255 bytes.
  EXPECT_EQ(reasons(run_one(dir / "colon.zip", dir / "again")),
            std::vector<std::string>{"1 file was not placed: " + colon + " (" + too_long + ")"});
  EXPECT_EQ(contents(dir / "again"), (std::map<std::string, std::string>{{twin, "colon"}}));
}

// Under skip, a file or a link where the archive needs folder x means nothing is placed below x;
// each of x's files is named with the reason, and y.txt is still placed.
TEST_F(Edges, UnderSkipAFolderThatMeetsAFileOrALinkIsNotPlacedAndItsFilesAreNamed) {
  const auto archive = zip("x.zip", {{"x/a.txt", "a"}, {"x/sub/b.txt", "b"}, {"y.txt", "y"}});
  const std::string why = "a file or link is in the way of its folder";
  for (const bool link : {false, true}) {
    const auto out = dir / (link ? "link" : "file");
    fs::create_directories(out);
    if (link) {
      fs::create_directory(dir / "elsewhere");
      fs::create_directory_symlink(dir / "elsewhere", out / "x");
    } else {
      write_file(out / "x", "mine");
    }
    EXPECT_EQ(reasons(run_one(archive, out, std::nullopt, ConflictPolicy::skip)),
              std::vector<std::string>{"2 files were not placed: x/a.txt (" + why +
                                       "), x/sub/b.txt (" + why + ")"})
        << link;
    EXPECT_EQ(read_file(out / "y.txt"), "y");
    if (link) {
      EXPECT_TRUE(fs::is_symlink(out / "x"));
      // The link is not followed: the folder it points to stays empty.
      EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    } else {
      EXPECT_EQ(read_file(out / "x"), "mine");
    }
  }
}

// f.txt is made immutable, so moving the new f.txt over it is refused. The single failure joins
// 7-Zip's CRC verdict, the refused file with the system's text, and the damaged h.txt placed under
// its free name, in that order and separated by "; ".
TEST_F(Edges, AMoveTheSystemRefusesFailsThatFileWithTheSystemsTextBeside7ZipsVerdict) {
  const auto archive = damaged_zip(
      "refused.zip", {{"f.txt", "new f"}, {"g.txt", "new g"}, {"h.txt", "12345"}}, "12345");
  const auto out = dir / "out";
  write_file(out / "f.txt", "mine");
  // Without support for immutable files here, the refusal cannot be produced.
  if (!testing::set_immutable(out / "f.txt", true)) {
    GTEST_SKIP() << "no immutable files here";
  }
  const auto summary = run_one(archive, out, std::nullopt, ConflictPolicy::overwrite);
  (void)testing::set_immutable(out / "f.txt", false);
  EXPECT_EQ(reasons(summary),
            std::vector<std::string>{
                "7-Zip failed: ERROR: CRC Failed : h.txt; 1 file was not placed: f.txt (" +
                platform::IoError::from_os(EPERM).text() +
                "); 1 damaged file was placed where its name was free: h.txt"});
  EXPECT_EQ(contents(out), (std::map<std::string, std::string>{
                               {"f.txt", "mine"}, {"g.txt", "new g"}, {"h.txt", "54321"}}));
}

TEST_F(Edges, AFailedFileThatCannotBeRemovedIsNeverPlacedAndTheLeftoverIsReported) {
  // Files under two passwords: with one of them, 7-Zip writes the other's file empty.
  write_file(dir / "one/small.txt", "s");
  write_file(dir / "two/later.txt", std::string(3000, 'l'));
  testing::make_zip(dir / "mixed.zip", dir / "one", {"-pone", "-mem=AES256"});
  testing::make_zip(dir / "mixed.zip", dir / "two", {"-ptwo", "-mem=AES256"});
  const auto out = dir / "out";
  write_file(out / "later.txt", "mine");
  std::optional<fs::path> kept;
  // After 7-Zip exits, the staged later.txt is made immutable, so it can be neither removed nor
  // placed, and the staging folder cannot be removed.
  set_exited_seam([&](const fs::path& output) {
    if (testing::set_immutable(output / "later.txt", true)) kept = output / "later.txt";
  });
  const auto summary = run_one(dir / "mixed.zip", out, "one", ConflictPolicy::overwrite);
  // The hook is cleared so the runs below are unaffected.
  set_exited_seam(nullptr);
  if (!kept) GTEST_SKIP() << "no immutable files here";
  (void)testing::set_immutable(*kept, false);
  EXPECT_EQ(reasons(summary),
            std::vector<std::string>{"bad password: 1 file was not extracted: later.txt; the "
                                     "staging folder could not be removed: " +
                                     platform::IoError::from_os(EPERM).text()});
  EXPECT_EQ(read_file(out / "later.txt"), "mine");
  EXPECT_EQ(read_file(out / "small.txt"), "s");
  // What is left is a stale staging folder: the next run removes it.
  EXPECT_EQ(run_one(dir / "mixed.zip", out, "one", ConflictPolicy::overwrite).failed.size(), 1u);
  // The second run removed the leftover staging folder: only the two files remain.
  EXPECT_EQ(tree_of(out), (Tree{"later.txt", "small.txt"}));
}

// The absolute target "/data/v2" is rewritten to the same path under the destination, while the
// relative link is kept as written; no name needed repair, so none is healed.
TEST_F(Edges, AnAbsoluteLinkLeadsIntoTheDestinationAs7ZipAloneMakesIt) {
  testing::write_stored_zip(dir / "links.zip", {{"current", "/data/v2", true},
                                                {"data/v2/readme.txt", "read me"},
                                                {"relative", "data/v2", true}});
  const auto out = dir / "out";
  EXPECT_EQ(run_one(dir / "links.zip", out), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(fs::read_symlink(out / "current"), out / "data/v2");
  EXPECT_EQ(fs::read_symlink(out / "relative"), "data/v2");
  EXPECT_EQ(read_file(out / "current/readme.txt"), "read me");
}

// 600 nested folders against a limit of 256 descriptors: a walk that held one descriptor per level
// would run out long before the file.
TEST_F(Edges, ADeepTreeNeedsNoMoreDescriptorsThanAShallowOne) {
  std::string path;
  for (int level = 0; level < 600; ++level)
    path += "d/";
  testing::write_stored_zip(dir / "deep.zip", {{path + "f.txt", "deep"}, {"top.txt", "top"}});
  const auto out = dir / "out";
  const testing::DescriptorLimit limit(256);
  if (!limit.ok()) GTEST_SKIP() << "the descriptor limit cannot be lowered here";
  // Into a fresh folder, again under overwrite (every folder merged), and beside a stale
  // staging folder of the same depth.
  EXPECT_EQ(run_one(dir / "deep.zip", out, std::nullopt, ConflictPolicy::overwrite),
            (ExtractSummary{1, {}, 0}));
  // A folder made to pass as a stale staging folder, with the marker file and a tree as deep as
  // the archive's, which the next run must remove within the same limit.
  const auto stale = out / ".quarvelin-staging-1-AbCd12";
  fs::create_directories(stale / "out" / u8(path));
  write_file(stale / u8(kStagingMarkerName), std::string(kStagingMarkerText));
  fs::permissions(stale, fs::perms::owner_all);
  EXPECT_EQ(run_one(dir / "deep.zip", out, std::nullopt, ConflictPolicy::overwrite),
            (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(read_file(out / u8(path + "f.txt")), "deep");
  // The stale folder is gone and the deep file was placed.
  EXPECT_FALSE(fs::exists(stale));
}

// Three 2 MiB file systems, one for each folder the inner test fills.
TEST_F(Edges, AFullDiskNeverPutsACutOffCopyInPlaceOfTheUsersFile) {
  expect_mounted_run_passes(
      "Edges.DISABLED_OnAFullDisk", dir.path(),
      {{dir / "overwrite", 2 << 20}, {dir / "rename", 2 << 20}, {dir / "fresh", 2 << 20}});
}

// The DISABLED_ prefix keeps ordinary runs from running it, and without kMountedFolder it skips.
TEST_F(Edges, DISABLED_OnAFullDisk) {
  const char* top = std::getenv(kMountedFolder);
  if (top == nullptr) GTEST_SKIP() << "run by AFullDiskNeverPutsACutOffCopyInPlaceOfTheUsersFile";
  // Four files of 700,000 bytes that do not compress: 7-Zip fills the 2 MiB in the third.
  std::vector<testing::ZipItem> items;
  // Each step of the fixed-seed recurrence gives one byte from its top eight bits, so the data is
  // the same on every run.
  std::uint32_t seed = 1;
  for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
    std::string data(700000, '\0');
    for (auto& c : data) {
      seed = seed * 1664525u + 1013904223u;
      c = static_cast<char>(seed >> 24);
    }
    items.push_back({name, std::move(data)});
  }
  // The archive lies in the top folder, outside the small file systems, so only the extracted data
  // fills them.
  const auto archive = u8(top) / "four.zip";
  testing::write_stored_zip(archive, items);
  const std::string mine(100000, 'm');
  for (const auto policy : {ConflictPolicy::overwrite, ConflictPolicy::rename}) {
    // conflict_text gives "overwrite" and "rename", the names of two of the mounted folders.
    const auto out = u8(top) / std::string(conflict_text(policy));
    write_file(out / "c.bin", mine);
    const auto summary = run_one(archive, out, std::nullopt, policy);
    ASSERT_EQ(summary.failed.size(), 1u);
    const std::string& reason = summary.failed[0].reason;
    EXPECT_TRUE(reason.starts_with("7-Zip failed: ")) << reason;
    EXPECT_NE(reason.find("No space left on device"), std::string::npos) << reason;
    EXPECT_NE(reason.find("1 file was not placed: c.bin (damaged, and its name is taken)"),
              std::string::npos)
        << reason;
    EXPECT_EQ(read_file(out / "c.bin"), mine);
    // Under both policies the user's c.bin is kept, a and b are placed, and d.bin is never
    // written.
    EXPECT_EQ(tree_of(out), (Tree{"a.bin", "b.bin", "c.bin"})) << conflict_text(policy);
    EXPECT_EQ(read_file(out / "a.bin"), items[0].data);
  }
  // Where its name is free the cut-off file is placed, and named as damaged.
  const auto fresh = u8(top) / "fresh";
  // In the folder with no c.bin, the cut-off file is placed under its own name.
  const auto summary = run_one(archive, fresh);
  ASSERT_EQ(summary.failed.size(), 1u);
  EXPECT_NE(
      summary.failed[0].reason.find("1 damaged file was placed where its name was free: c.bin"),
      std::string::npos)
      << summary.failed[0].reason;
  EXPECT_LT(fs::file_size(fresh / "c.bin"), 700000u);
}

// A 1 MiB file system is mounted at out/sub, inside the destination.
TEST_F(Edges, AMountPointInsideTheDestinationIsFilledAs7ZipAloneFillsIt) {
  expect_mounted_run_passes("Edges.DISABLED_AcrossAMountPoint", dir.path(),
                            {{dir / "out/sub", 1 << 20}});
}

TEST_F(Edges, DISABLED_AcrossAMountPoint) {
  const char* top = std::getenv(kMountedFolder);
  if (top == nullptr)
    GTEST_SKIP() << "run by AMountPointInsideTheDestinationIsFilledAs7ZipAloneFillsIt";
  // The destination holds sub/a.txt on the mounted file system before the run; under overwrite it
  // must be replaced, and the new files must land on both sides of the mount.
  const auto out = u8(top) / "out";
  const auto archive =
      zip("mount.zip",
          {{"sub/a.txt", "new a"}, {"sub/new/b.txt", "b"}, {"sub/c.txt", "c"}, {"top.txt", "top"}});
  write_file(out / "sub/a.txt", "mine");
  EXPECT_EQ(run_one(archive, out, std::nullopt, ConflictPolicy::overwrite),
            (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(
      contents(out),
      (std::map<std::string, std::string>{
          {"sub/a.txt", "new a"}, {"sub/new/b.txt", "b"}, {"sub/c.txt", "c"}, {"top.txt", "top"}}));
}

}  // namespace
}  // namespace quarvelin::archive
