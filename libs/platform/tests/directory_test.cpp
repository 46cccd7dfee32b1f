/*
 * Tests folder listing, child path joining and file identity against real files in a temporary
 * folder. Listings are collected into a map keyed by UTF-8 name, so their order does not matter.
 * Links are only checked where the system let the test create one.
 */
#include "quarvelin/platform/directory.hpp"

#include <gtest/gtest.h>

#include <map>

#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

namespace {

// A failure to open or read is reported as a test failure and ends the listing early with what was
// read so far.
std::map<std::string, EntryKind> listing_of(const fs::path& folder) {
  std::map<std::string, EntryKind> out;
  auto reader = DirectoryReader::open(folder);
  EXPECT_TRUE(reader.ok()) << (reader ? "" : reader.error().text());
  if (!reader) return out;
  for (;;) {
    auto next = reader->next();
    EXPECT_TRUE(next.ok());
    if (!next || !*next) return out;
    out.emplace(path_to_utf8((*next)->name), (*next)->kind);
  }
}

}  // namespace

TEST(DirectoryReader, ListsNamesAndKindsWithoutDotEntries) {
  const TempFolder folder;
  write_file(folder.path() / "file.txt", "x");
  // A name with non-ASCII bytes checks that listing returns names as the same UTF-8.
  fs::create_directory(folder.path() / path_from_utf8("sub \xc3\xa9"));
  std::map<std::string, EntryKind> expected = {{"file.txt", EntryKind::file},
                                               {"sub \xc3\xa9", EntryKind::folder}};
  std::error_code ec;
  // The link points at a file but is made as a folder link; it must still be listed as a link.
  fs::create_directory_symlink(folder.path() / "file.txt", folder.path() / "link", ec);
  if (!ec) expected.emplace("link", EntryKind::link);  // a link is never a folder
  EXPECT_EQ(listing_of(folder.path()), expected);
  EXPECT_TRUE(listing_of(folder.path() / path_from_utf8("sub \xc3\xa9")).empty());

  // Both a missing path and a path to a plain file must fail to open as a folder.
  for (const char* bad : {"missing", "file.txt"}) {
    const auto opened = DirectoryReader::open(folder.path() / bad);
    ASSERT_FALSE(opened.ok()) << bad;
    EXPECT_TRUE(opened.error().text().ends_with(")")) << opened.error().text();  // (os error N)
  }
}

TEST(ChildPath, IsTheFolderOneSeparatorAndTheName) {
  const TempFolder folder;
  write_file(folder.path() / "a", "A");
  EXPECT_TRUE(entry_exists(child_path(folder.path(), "a")));
  EXPECT_FALSE(entry_exists(child_path(folder.path(), "b")));
  EXPECT_EQ(child_path(folder.path(), "x").filename(), "x");
}

TEST(FileIdentity, TellsFilesApartAndSeesChanges) {
  const TempFolder folder;
  write_file(folder.path() / "a", "one");
  write_file(folder.path() / "b", "one");
  const auto a = file_identity(folder.path() / "a", true);
  ASSERT_TRUE(a.ok()) << a.error().text();
  EXPECT_EQ(a->size, 3u);
  EXPECT_FALSE(a->is_folder);
  // Not following links gives the same identity for a plain file.
  EXPECT_EQ(file_identity(folder.path() / "a", false).value(), *a);
  EXPECT_NE(file_identity(folder.path() / "b", true).value().file_id, a->file_id);
  EXPECT_TRUE(file_identity(folder.path(), true).value().is_folder);
  // A write moves the change time on, however soon it follows.
  while (file_identity(folder.path() / "a", true).value() == *a)
    write_file(folder.path() / "a", "two");
  // The loop above rewrites the file until its identity changes; the file's id must stay the same
  // across the rewrite.
  EXPECT_EQ(file_identity(folder.path() / "a", true).value().file_id, a->file_id);

  std::error_code ec;
  fs::create_symlink(folder.path() / "a", folder.path() / "link", ec);
  if (!ec) {
    EXPECT_EQ(file_identity(folder.path() / "link", true).value().file_id, a->file_id);
    // With following off, the link's own identity is read, which differs from its target's.
    EXPECT_NE(file_identity(folder.path() / "link", false).value().file_id, a->file_id);
    fs::remove(folder.path() / "a");
    EXPECT_TRUE(entry_exists(folder.path() / "link"));  // a link that leads nowhere is there
  }
  EXPECT_FALSE(file_identity(folder.path() / "missing", true).ok());
}
