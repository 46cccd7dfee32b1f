// Locating 7-Zip and listing archives with the real 7-Zip (skipped where it is not at hand).
#include "quarvelin/archive/seven_zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support.hpp"

namespace quarvelin::archive {
namespace {

using testing::TempDir;
using testing::u8;
using testing::write_file;
using Entries = std::vector<ArchiveEntry>;

// Folder of ready-made RAR samples in the test data; the RAR test lists these files as they are.
const std::filesystem::path kRar = u8(QUARVELIN_TEST_DATA_DIR "/rar");

// Orders entries by path so that comparisons do not depend on the order 7-Zip lists them in. It
// takes its argument by value and returns the sorted copy.
Entries sorted(Entries entries) {
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return entries;
}

// Fixture on the real "7z" program, skipped where none is found, with a scratch folder in dir.
// list forwards to list_entries with that program.
class RealListing : public testing::WithRealSevenZip {
 protected:
  Result<Entries, ArchiveError> list(const std::filesystem::path& archive,
                                     std::optional<std::string> password = std::nullopt) {
    return list_entries(seven_zip, archive, password);
  }
};

TEST_F(RealListing, ListsAZipsFilesAndFolders) {
  write_file(dir / "src/docs/a.txt", "hello");
  write_file(dir / "src/B.TXT", std::string(1000, 'b'));
  write_file(dir / "src/\xc3\xa9t\xc3\xa9 x.md", "");
  std::filesystem::create_directories(dir / "src/docs/empty");
  testing::make_zip(dir / "plain.zip", dir / "src");
  const auto listed = list(dir / "plain.zip");
  ASSERT_TRUE(listed.ok()) << archive_error_text(listed.error());
  // Folders come out as entries of their own with size 0, the empty one included, and the UTF-8
  // name comes through unchanged. Each entry is a path and a size, then the folder and encrypted
  // flags.
  EXPECT_EQ(sorted(*listed), (Entries{{"B.TXT", 1000, false, false},
                                      {"docs", 0, true, false},
                                      {"docs/a.txt", 5, false, false},
                                      {"docs/empty", 0, true, false},
                                      {"\xc3\xa9t\xc3\xa9 x.md", 0, false, false}}));
  const auto hist = extension_histogram(seven_zip, dir / "plain.zip", std::nullopt);
  ASSERT_TRUE(hist.ok());
  // Both B.TXT and docs/a.txt count under "txt", so the extension is case-folded; the two folders
  // add nothing.
  EXPECT_EQ(*hist, (std::vector<ExtensionCount>{{"md", 1}, {"txt", 2}}));
}

TEST_F(RealListing, MarksEncryptedEntriesOfZipCryptoAndAesArchives) {
  write_file(dir / "src/secret.txt", "top secret");
  for (const char* method : {"-mem=ZipCrypto", "-mem=AES256"}) {
    // method + 5 skips the "-mem=" prefix, giving ZipCrypto.zip and AES256.zip.
    const auto archive = dir / (std::string(method + 5) + ".zip");
    testing::make_zip(archive, dir / "src", {"-pS3cret", method});
    const auto listed = list(archive);  // plain headers: no password needed
    ASSERT_TRUE(listed.ok()) << method;
    EXPECT_EQ(*listed, (Entries{{"secret.txt", 10, false, true}})) << method;
  }
}

TEST_F(RealListing, ListsRarArchivesAndTheirHeaderEncryptedKind) {
  const auto subdirs = list(kRar / "rar5-subdirs.rar");
  ASSERT_TRUE(subdirs.ok());
  // Ten entries of which four are files, so six are folders.
  EXPECT_EQ(subdirs->size(), 10u);
  EXPECT_EQ(std::count_if(subdirs->begin(), subdirs->end(), [](auto& e) { return !e.is_folder; }),
            4);
  EXPECT_NE(
      std::find(subdirs->begin(), subdirs->end(),
                ArchiveEntry{"sub/\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8/file.txt", 5,
                             false, false}),
      subdirs->end());

  // The blanks are part of the password as given; below, a lone " " and no password at all are
  // refused like a wrong one.
  const auto opened = list(kRar / "rar5-hpsw.rar", "  password ");
  ASSERT_TRUE(opened.ok()) << archive_error_text(opened.error());
  EXPECT_EQ(sorted(*opened),
            (Entries{{"stest1.txt", 2048, false, true}, {"stest2.txt", 2048, false, true}}));
  const auto rar4 = list(kRar / "test_read_format_rar_encryption_header.rar", "12345678");
  ASSERT_TRUE(rar4.ok());
  EXPECT_EQ(rar4->size(), 2u);

  // Every wrong choice, including none, must come back as bad_password rather than a general
  // failure.
  const std::optional<std::string> wrong_ones[] = {"nope", std::nullopt, " "};
  for (const auto& wrong : wrong_ones) {
    const auto refused = list(kRar / "rar5-hpsw.rar", wrong);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ArchiveError::bad_password());
  }
}

TEST_F(RealListing, ACorruptArchiveFailsWithItsStatusAndMessage) {
  write_file(dir / "broken.zip", "PK\x03\x04 this is not really a zip file");
  const auto listed = list(dir / "broken.zip");
  ASSERT_FALSE(listed.ok());
  const std::string text = archive_error_text(listed.error());
  // The failure text carries 7-Zip's exit status and its message, and that message names the
  // archive.
  EXPECT_TRUE(text.starts_with("7-Zip failed: list failed (status Some(2)): ")) << text;
  EXPECT_NE(text.find("broken.zip"), std::string::npos) << text;

  const auto missing = list(dir / "missing.zip");
  ASSERT_FALSE(missing.ok());
  // A missing file also fails with the Failed kind rather than as an I/O or not-found error.
  EXPECT_EQ(missing.error().kind, ArchiveErrorKind::Failed);
}

TEST(LocateSevenZip, TakesTheVariableWhenItNamesAFileAndPassesOverOthers) {
  TempDir dir;
  const auto fake = testing::fake_seven_zip();
  {
    // A variable naming an existing file is taken over any other search.
    testing::ScopedEnv env("QUARVELIN_7Z", platform::path_to_utf8(fake));
    const auto found = locate_seven_zip();
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, fake);
  }
  if (platform::is_windows()) return;  // the rest of the search is this platform's
  const auto on_path = platform::find_program("7z");
  if (!on_path) GTEST_SKIP() << "no 7z on PATH";
  // A folder, a missing path and an empty value are each passed over, and the search falls back to
  // the 7z found on PATH.
  const std::string others[] = {platform::path_to_utf8(dir.path()),
                                platform::path_to_utf8(dir / "missing"), ""};
  for (const auto& other : others) {
    testing::ScopedEnv env("QUARVELIN_7Z", other);
    const auto found = locate_seven_zip();
    ASSERT_TRUE(found.ok()) << other;
    EXPECT_EQ(*found, *on_path) << other;
  }
  testing::ScopedEnv env("QUARVELIN_7Z", std::nullopt);
  // With the variable unset and PATH pointing only at an empty scratch folder, the search finds
  // nothing and gives the not-found text.
  testing::ScopedEnv path("PATH", platform::path_to_utf8(dir.path()));
  const auto none = locate_seven_zip();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(archive_error_text(none.error()),
            "7-Zip tool not found (install 7-Zip or place 7z.exe beside 7z.dll)");
}

}  // namespace
}  // namespace quarvelin::archive
