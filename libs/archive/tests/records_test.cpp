/*
 * Table-driven checks of how an archive format is read from a path's extension, how the extension
 * is split off, the display text of each error kind, and the round trip of format and
 * conflict-policy names together with each policy's 7-Zip switch.
 */
#include "quarvelin/archive/records.hpp"

#include <gtest/gtest.h>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/extension.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

// ASCII case and trailing separators or "." components are passed over. A bare ".zip" name, a path
// ending in "..", or a drive with nothing after it gives none.
TEST(ArchiveFormatFromPath, NamesZipAndRarByExtension) {
  struct Case {
    const char* path;
    std::optional<ArchiveFormat> want;
  };
  const Case cases[] = {
      {"C:\\Downloads\\Photos.ZIP", ArchiveFormat::zip},
      {"b.Rar", ArchiveFormat::rar},
      {"D:\\a\\b.zip\\", ArchiveFormat::zip},
      {"/home/u/x.rar/./", ArchiveFormat::rar},
      {"C:x.zip", ArchiveFormat::zip},
      {"x.zip.txt", std::nullopt},
      {"x.7z", std::nullopt},
      {"nodot", std::nullopt},
      {"C:\\folder", std::nullopt},
      {".zip", std::nullopt},
      {"a/.zip", std::nullopt},
      {"a.zip/..", std::nullopt},
      {"C:", std::nullopt},
      {"", std::nullopt},
      {"x.ZİP", std::nullopt},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(archive_format_from_path(platform::path_from_utf8(c.path)), c.want) << c.path;
  }
}

// A trailing dot gives an empty extension rather than none. "..zip" gives "zip" while ".." gives
// none, and trailing separators are skipped before the last component is taken.
TEST(ExtensionRule, SplitsAtTheLastDotOfTheLastComponent) {
  struct Case {
    const char* path;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"notes.", ""},    {"dir.d/notes", std::nullopt}, {"a.tar.gz", "gz"},  {"..zip", "zip"},
      {"...", ""},       {"x\\y.JPG", "JPG"},           {"/", std::nullopt}, {"..", std::nullopt},
      {"a//b.c//", "c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extension_of(c.path), c.want) << c.path;
}

TEST(ArchiveErrorText, GivesEachKindItsDisplayText) {
  EXPECT_EQ(archive_error_text(ArchiveError::not_found()),
            "7-Zip tool not found (install 7-Zip or place 7z.exe beside 7z.dll)");
  EXPECT_EQ(archive_error_text(ArchiveError::bad_password()), "bad password");
  EXPECT_EQ(archive_error_text(ArchiveError::io(platform::IoError::with_message("disk gone"))),
            "io: disk gone");
  EXPECT_EQ(archive_error_text(ArchiveError::failed("list failed (status Some(2)): boom")),
            "7-Zip failed: list failed (status Some(2)): boom");
  EXPECT_EQ(archive_error_text(ArchiveError::other("7-Zip stdout unavailable")),
            "7-Zip stdout unavailable");
}

// Lookups from text are exact, so a differently cased spelling or an empty string gives none.
TEST(EnumTexts, RoundTripAndRejectOtherSpellings) {
  for (auto f : {ArchiveFormat::zip, ArchiveFormat::rar}) {
    EXPECT_EQ(format_from_text(format_text(f)), f);
  }
  const std::pair<ConflictPolicy, const char*> switches[] = {
      {ConflictPolicy::overwrite, "-aoa"},
      {ConflictPolicy::skip, "-aos"},
      {ConflictPolicy::rename, "-aou"},
  };
  for (const auto& [policy, sw] : switches) {
    EXPECT_EQ(conflict_from_text(conflict_text(policy)), policy);
    EXPECT_EQ(conflict_switch(policy), sw);
  }
  EXPECT_EQ(format_text(ArchiveFormat::rar), "rar");
  EXPECT_EQ(conflict_text(ConflictPolicy::rename), "rename");
  EXPECT_EQ(format_from_text("ZIP"), std::nullopt);
  EXPECT_EQ(conflict_from_text("Skip"), std::nullopt);
  EXPECT_EQ(conflict_from_text(""), std::nullopt);
}

}  // namespace
}  // namespace quarvelin::archive
