/*
 * Tests of the name repairs. sanitize_file_name maps one name to a form Windows can hold, with a
 * flag telling whether it changed. numbered_name puts " (N)" before the last extension, and
 * retry_three_times retries an operation with growing waits. heal_tree walks a real folder tree,
 * renames entries with bad names to their repaired names, or to numbered ones when those are
 * taken, and adds each rename to summary.healed. A rename that keeps failing, or a folder that
 * cannot be listed, ends the walk with an Io error.
 */
#include "quarvelin/archive/heal.hpp"

#include <gtest/gtest.h>

#include "quarvelin/archive/retry.hpp"
#include "quarvelin/platform/files.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::tree_of;
using testing::u8;
using testing::write_file;
using Tree = std::set<std::string>;

TEST(SanitizeFileName, RepairsWhatWindowsCannotHold) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A C1 control character such as U+0085 is two UTF-8 bytes and becomes a single "_". Trailing
  // dots and blanks are stripped, and a name left empty becomes "unnamed". A device stem, matched
  // in any case, gets a leading "_".
  const Case changed[] = {
      {"a:b.txt", "a_b.txt"},
      {"what?.doc", "what_.doc"},
      {"two\twords", "two_words"},
      {"<>:\"/\\|?*", "_________"},
      {std::string("nul\0x", 5), "nul_x"},
      {"del\x7f"
       "c1\xc2\x85"
       "end",
       "del_c1_end"},
      {"report.", "report"},
      {"name..  ", "name"},
      {". . .", "unnamed"},
      {"", "unnamed"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Lpt1.log", "_Lpt1.log"},
      {"nul.", "_nul"},
      {"aux:", "aux_"},  // the stem "aux_" is no device name
  };
  for (const auto& c : changed) {
    EXPECT_EQ(sanitize_file_name(c.in), (SanitizedName{c.out, true})) << c.in;
  }
  // Unchanged cases: COM10 and CONSOLE are not device names. Leading blanks and dots stay. The
  // device check looks at the name without its last extension, so con.tar.gz passes.
  for (const char* same : {"COM10", "CONSOLE", "con.tar.gz", " lead", ".hidden",
                           "\xc3\xa9t\xc3\xa9", "\xef\xbf\xbd", "a b.txt"}) {
    EXPECT_EQ(sanitize_file_name(same), (SanitizedName{same, false})) << same;
  }
}

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"d/photo_1.jpg", "d/photo_1 (2).jpg"},
      {"a.tar.gz", "a.tar (2).gz"},
      {"notes", "notes (2)"},
      {"notes.", "notes (2)."},
      {".hidden", ".hidden (2)"},
  };
  // Only the last extension moves behind the number. A trailing dot stays after it, and a
  // leading-dot name counts as having no extension.
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(numbered_name(u8(in), 2).generic_string(), want) << in;
  }
  EXPECT_EQ(numbered_name(u8("x/a_b.txt"), 17).filename().string(), "a_b (17).txt");
}

TEST(RetryThreeTimes, WaitsFiftyThenHundredMilliseconds) {
  struct Flaky {
    int failures;
    int calls = 0;
    // Fails the first `failures` calls, each with its call number as the error.
    Result<int, int> operator()() {
      ++calls;
      if (calls <= failures) return err(calls);
      return calls;
    }
  };
  for (int failures : {0, 1, 2, 3, 5}) {
    Flaky attempt{failures};
    std::vector<std::chrono::milliseconds> waits;
    const auto result = retry_three_times(attempt, [&](auto d) { waits.push_back(d); });
    // For failures = 5 there are 3 calls and waits of 50 and 100 ms, ending with error 3. For
    // failures = 0 there is one call and no wait.
    const int calls = std::min(failures + 1, 3);
    EXPECT_EQ(attempt.calls, calls);
    EXPECT_EQ(result.ok(), failures < 3);
    if (!result.ok()) {
      EXPECT_EQ(result.error(), 3);  // the last attempt's error
    }
    const std::vector<std::chrono::milliseconds> all = {50ms, 100ms};
    EXPECT_EQ(waits, std::vector(all.begin(), all.begin() + (calls - 1)));
  }
}

class HealTree : public ::testing::Test {
 protected:
  TempDir dir;
  ExtractSummary summary;
};

// Names with characters no Windows file system holds, even through the exact path.
class HealPosixNames : public HealTree {
 protected:
  void SetUp() override {
    if (platform::is_windows()) GTEST_SKIP() << "Windows cannot hold \":\", \"?\" or \"|\"";
  }
};

TEST_F(HealTree, RepairsControlCharactersThatWindowsFoldersCanHold) {
  // U+0085 and U+0086 are allowed in Windows names and still repaired.
  write_file(dir /
                 "a\xc2\x85"
                 "b.txt",
             "new");
  write_file(dir / "a_b.txt", "old");
  write_file(dir /
                 "bad\xc2\x86"
                 "dir/inner\xc2\x85.txt",
             "i");
  write_file(dir / "clean/deeper/x\xc2\x9f", "x");
  ASSERT_TRUE(heal_tree(dir.path(), summary).ok());
  // a_b.txt is taken, so the new name gets " (1)". The four renames are the first file, the
  // folder, the file inside it and x\xc2\x9f.
  EXPECT_EQ(tree_of(dir.path()), (Tree{"a_b.txt", "a_b (1).txt", "bad_dir/", "bad_dir/inner_.txt",
                                       "clean/", "clean/deeper/", "clean/deeper/x_"}));
  EXPECT_EQ(testing::read_file(dir / "a_b (1).txt"), "new");
  EXPECT_EQ(summary.healed, 4u);
}

TEST_F(HealTree, ReachesTrailingDotsBlanksAndDeviceNames) {
  // Created through the exact path: Windows' ordinary path rules would strip the dot and the
  // blanks and turn CON and nul.txt into devices.
  for (const char* name : {"report.", "space ", "CON", "nul.txt", "folder. /AUX.log"}) {
    // The last name makes the folder "folder. " with AUX.log inside it.
    write_file(testing::exact(dir, name), name);
  }
  ASSERT_TRUE(heal_tree(dir.path(), summary).ok());
  EXPECT_EQ(tree_of(dir.path()),
            (Tree{"report", "space", "_CON", "_nul.txt", "folder/", "folder/_AUX.log"}));
  EXPECT_EQ(testing::read_file(dir / "folder/_AUX.log"), "folder. /AUX.log");
  // Six renames: five names, plus the folder and the file in it for the last one.
  EXPECT_EQ(summary.healed, 6u);
}

TEST_F(HealTree, WalksPathsPastTheOldLengthLimit) {
  std::string deep;
  // Ten levels of 51 bytes put the file beyond 510 bytes of path.
  for (char c = 'a'; c < 'k'; ++c)
    deep += std::string(50, c) + "/";
  write_file(testing::exact(dir, deep + "deep."), "d");
  ASSERT_TRUE(heal_tree(dir.path(), summary).ok());
  EXPECT_EQ(summary.healed, 1u);
  EXPECT_EQ(testing::read_file(testing::exact(dir, deep + "deep")), "d");
}

TEST_F(HealTree, ARenameThatKeepsFailingEndsTheWalkWithTheSystemsCodeAndKeepsEarlierCounts) {
  // Windows refuses to rename a file that is open without delete sharing; elsewhere the
  // repaired name is one byte too long for the file system. The folder is renamed first.
  const std::string name = platform::is_windows() ? "locked." : "con." + std::string(251, 'x');
  const int code = platform::is_windows() ? 32 : 36;  // sharing violation, ENAMETOOLONG
  std::filesystem::create_directory(testing::exact(dir, "first."));
  auto held = platform::create_new_file(testing::exact(dir, "first./" + name));
  ASSERT_TRUE(held.ok()) << held.error().text();
  const auto healed = heal_tree(dir.path(), summary);
  ASSERT_FALSE(healed.ok());
  EXPECT_EQ(archive_error_text(healed.error()), "io: " + platform::os_error_text(code));
  EXPECT_EQ(summary.healed, 1u);
  // The folder's rename stays counted and done, and the file inside keeps its name.
  EXPECT_EQ(tree_of(dir.path()), (Tree{"first/", "first/" + name}));
}

TEST_F(HealPosixNames, RenamesDepthFirstWithNumberedNamesWhenTaken) {
  write_file(dir / "a:b.txt", "new");
  write_file(dir / "a_b.txt", "old");
  write_file(dir / "a_b (1).txt", "older");
  write_file(dir / "bad|dir/what?.doc", "w");
  write_file(dir / "bad|dir/inner dir./CON", "c");
  write_file(dir / "fine/report.", "r");
  write_file(dir / "fine/keep.txt", "k");
  ASSERT_TRUE(heal_tree(dir.path(), summary).ok());
  // a_b.txt and a_b (1).txt are taken, so a:b.txt becomes a_b (2).txt. The six renames are
  // a:b.txt, bad|dir, what?.doc, "inner dir.", CON and report.
  EXPECT_EQ(tree_of(dir.path()),
            (Tree{"a_b.txt", "a_b (1).txt", "a_b (2).txt", "bad_dir/", "bad_dir/what_.doc",
                  "bad_dir/inner dir/", "bad_dir/inner dir/_CON", "fine/", "fine/report",
                  "fine/keep.txt"}));
  EXPECT_EQ(testing::read_file(dir / "a_b (2).txt"), "new");
  EXPECT_EQ(testing::read_file(dir / "a_b.txt"), "old");
  EXPECT_EQ(summary.healed, 6u);
}

TEST_F(HealPosixNames, KeepsTheBytesOfNamesThatAreNotUTF8) {
  // A name in a local code page (cp932) whose second byte is "\": only that byte is replaced.
  write_file(dir / "\x95\\\x82\xbe/\x8a\xbf:\x8e.txt", "");
  // Bytes that would read as a C1 control character in UTF-8 belong to other characters here.
  write_file(dir / "\x95\xc2\x81\xcd", "");
  ASSERT_TRUE(heal_tree(dir.path(), summary).ok());
  EXPECT_EQ(tree_of(dir.path()),
            (Tree{"\x95_\x82\xbe/", "\x95_\x82\xbe/\x8a\xbf_\x8e.txt", "\x95\xc2\x81\xcd"}));
  // The folder and the file inside it are renamed; the second name is left alone.
  EXPECT_EQ(summary.healed, 2u);
}

TEST_F(HealPosixNames, RenamesLinksLikeFilesAndNeverWalksThroughThem) {
  TempDir outside;
  write_file(outside / "x:y.txt", "theirs");
  std::filesystem::create_directory_symlink(outside.path(), dir / "out?link");
  std::filesystem::create_directory_symlink(".", dir / "loop");
  std::filesystem::create_symlink("missing", dir / "dangling");
  std::filesystem::create_symlink("missing", dir / "dangling.");
  ASSERT_TRUE(heal_tree(dir.path(), summary).ok());
  // The linked folder outside is never entered, and loop is not followed around.
  EXPECT_EQ(tree_of(outside.path()), Tree{"x:y.txt"});
  // A dangling link counts as taken: it is not renamed over.
  EXPECT_EQ(tree_of(dir.path()), (Tree{"out_link", "loop", "dangling", "dangling (1)"}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "out_link"));
  EXPECT_EQ(summary.healed, 2u);
}

TEST_F(HealTree, AFolderThatCannotBeListedFailsAtOnce) {
  write_file(dir / "file", "");
  // One path is a file and the other does not exist; both fail before anything is counted.
  for (const char* bad : {"file", "missing"}) {
    const auto healed = heal_tree(dir / bad, summary);
    ASSERT_FALSE(healed.ok());
    EXPECT_EQ(healed.error().kind, ArchiveErrorKind::Io);
    EXPECT_TRUE(archive_error_text(healed.error()).starts_with("io: ")) << bad;
    EXPECT_TRUE(archive_error_text(healed.error()).ends_with(")")) << bad;  // "(os error N)"
  }
  EXPECT_EQ(summary.healed, 0u);
}

}  // namespace
}  // namespace quarvelin::archive
