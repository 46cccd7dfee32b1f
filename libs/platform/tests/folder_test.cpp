#include "quarvelin/platform/folder.hpp"

#include <gtest/gtest.h>

#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

TEST(Folder, MovesReplaceOnlyWhenAskedAndNeverEnterALink) {
  const TempFolder root;
  const fs::path from_path = root.path() / "from";
  const fs::path to_path = root.path() / "to";
  write_file(from_path / "a.txt", "new");
  write_file(from_path / "sub/b.txt", "b");
  write_file(to_path / "a.txt", "old");
  auto from = Folder::open(from_path);
  auto to = Folder::open(to_path);
  ASSERT_TRUE(from && to);

  // Without replace, a file in the way stays and the move says so.
  const auto refused = from->move("a.txt", *to, "a.txt", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(is_already_exists(refused.error())) << refused.error().text();
  EXPECT_EQ(read_file(to_path / "a.txt"), "old");
  ASSERT_TRUE(from->move("a.txt", *to, "a.txt", true).ok());
  EXPECT_EQ(read_file(to_path / "a.txt"), "new");
  ASSERT_TRUE(from->move("sub", *to, "sub", false).ok());  // a folder, whole
  EXPECT_EQ(read_file(to_path / "sub/b.txt"), "b");

  const auto there = to->look_up("sub");
  ASSERT_TRUE(there && *there);
  EXPECT_EQ((*there)->kind, EntryKind::folder);
  EXPECT_FALSE(*to->look_up("missing"));

  std::error_code ec;
  fs::create_directory_symlink(to_path / "sub", to_path / "link", ec);
  if (ec) GTEST_SKIP() << "no folder links here: " << ec.message();
  EXPECT_EQ((*to->look_up("link"))->kind, EntryKind::link);
  EXPECT_FALSE(to->open_folder("link").ok());
  // Removing a tree removes a link inside it, never what the link leads to.
  ASSERT_TRUE(to->make_folder("tree", true).ok());
  fs::create_directory_symlink(to_path / "sub", to_path / "tree" / "inner", ec);
  ASSERT_TRUE(to->remove_tree("tree").ok());
  ASSERT_TRUE(to->remove_tree("link").ok());
  EXPECT_FALSE(*to->look_up("tree"));
  EXPECT_EQ(read_file(to_path / "sub/b.txt"), "b");
}
