#include "quarvelin/platform/folder_chain.hpp"

#include <gtest/gtest.h>

#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

TEST(FolderChain, KeepsItsLimitAndOpensAClosedFolderAgainFromTheNearestOpenOne) {
  const TempFolder root;
  write_file(root.path() / "a/b/c/d/e/deep.txt", "deep");
  write_file(root.path() / "a/b/mid.txt", "mid");
  auto top = Folder::open(root.path());
  ASSERT_TRUE(top);
  FolderChain chain(*top, 2);
  for (const char* name : {"a", "b", "c", "d", "e"})
    ASSERT_TRUE(chain.push(name).ok()) << name;
  EXPECT_EQ(chain.depth(), 5u);
  EXPECT_EQ(chain.name(), "e");
  auto deepest = chain.current();
  ASSERT_TRUE(deepest);
  EXPECT_TRUE(*(*deepest)->look_up("deep.txt"));
  // Back up past the folders closed on the way down: each is opened again.
  chain.pop();
  chain.pop();
  chain.pop();
  auto middle = chain.current();
  ASSERT_TRUE(middle);
  EXPECT_TRUE(*(*middle)->look_up("mid.txt"));
  EXPECT_EQ(chain.names(), (std::vector<fs::path>{"a", "b"}));
  // A link is never entered, and a failed push leaves the chain as it was.
  std::error_code ec;
  fs::create_directory_symlink(root.path() / "a", root.path() / "a/b/link", ec);
  if (!ec) {
    EXPECT_FALSE(chain.push("link").ok());
    EXPECT_EQ(chain.depth(), 2u);
  }
  chain.pop();
  chain.pop();
  auto at_root = chain.current();
  ASSERT_TRUE(at_root);
  EXPECT_EQ(*at_root, &*top);
}

TEST(Folder, CopiesLocksAndTellsItsOwnPrivateFolders) {
  const TempFolder root;
  write_file(root.path() / "from/f.txt", "content");
  fs::create_directory(root.path() / "to");
  auto from = Folder::open(root.path() / "from");
  auto to = Folder::open(root.path() / "to");
  ASSERT_TRUE(from && to);

  // A copy is a new file: it never replaces one.
  ASSERT_TRUE(from->copy_file("f.txt", *to, "g.txt").ok());
  EXPECT_EQ(read_file(root.path() / "to/g.txt"), "content");
  const auto again = from->copy_file("f.txt", *to, "g.txt");
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(is_already_exists(again.error())) << again.error().text();
  EXPECT_EQ((*to->look_up("g.txt"))->size, 7u);

  ASSERT_TRUE(to->write_new_file("marker", "mark\n").ok());
  EXPECT_FALSE(to->write_new_file("marker", "other").ok());
  EXPECT_EQ(*to->read_file("marker", 100), "mark\n");
  EXPECT_EQ(*to->read_file("marker", 2), "ma");

  // The lock: one holder at a time, in this process too; free again once it is gone.
  {
    auto first = Folder::open(root.path() / "to");
    auto second = Folder::open(root.path() / "to");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(*first->try_lock());
    EXPECT_FALSE(*second->try_lock());
  }
  auto third = Folder::open(root.path() / "to");
  ASSERT_TRUE(third);
  EXPECT_TRUE(*third->try_lock());

  ASSERT_TRUE(to->make_folder("private", true).ok());
  ASSERT_TRUE(to->make_folder("shared", false).ok());
  EXPECT_TRUE(*to->is_own_private_folder("private"));
  if (!is_windows()) {
    EXPECT_FALSE(*to->is_own_private_folder("shared"));  // Windows: owned by the user all the same
  }
  EXPECT_FALSE(*to->is_own_private_folder("g.txt"));

  if (is_windows()) return;  // links are made by 7-Zip on POSIX only
  ASSERT_TRUE(to->make_link("link", "/somewhere/else").ok());
  EXPECT_EQ(*to->read_link("link"), "/somewhere/else");
  EXPECT_EQ((*to->look_up("link"))->kind, EntryKind::link);
}
