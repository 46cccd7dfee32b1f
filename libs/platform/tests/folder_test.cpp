#include "quarvelin/platform/folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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

// The names the folder lists, sorted.
std::vector<std::string> names_in(const Folder& folder) {
  std::vector<std::string> names;
  auto reader = folder.list();
  EXPECT_TRUE(reader.ok()) << reader.error().text();
  if (!reader) return names;
  for (auto next = reader->next(); next && *next; next = reader->next())
    names.push_back(path_to_utf8((*next)->name));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Folder, AnOpenFolderIsNeverMovedAwayFromUnderItsOwnOperations) {
  // Windows refuses to rename a folder that is held; POSIX renames it, and the Folder goes on
  // acting in the folder it opened, never in whatever now sits at the old path.
  const TempFolder root;
  const fs::path held_path = root.path() / "held";
  fs::create_directory(held_path);
  auto held = Folder::open(held_path);
  ASSERT_TRUE(held);
  std::error_code ec;
  fs::rename(held_path, root.path() / "moved", ec);
  const fs::path opened = ec ? held_path : root.path() / "moved";
  if (!ec) fs::create_directory(held_path);  // an impostor at the old path

  ASSERT_TRUE(held->write_new_file("note.txt", "mine").ok());
  ASSERT_TRUE(held->make_folder("sub", false).ok());
  ASSERT_TRUE(held->move("note.txt", *held, "sub-note.txt", false).ok());
  EXPECT_EQ(read_file(opened / "sub-note.txt"), "mine");
  EXPECT_TRUE(fs::is_directory(opened / "sub"));
  EXPECT_EQ(names_in(*held), (std::vector<std::string>{"sub", "sub-note.txt"}));
  ASSERT_TRUE(held->remove_tree("sub").ok());
  EXPECT_FALSE(fs::exists(opened / "sub"));
  if (opened != held_path) {
    EXPECT_TRUE(fs::is_empty(held_path));
  }
}

TEST(Folder, RemovingATreeTakesItsReadOnlyFilesToo) {
  // 7-Zip restores an archive's attributes, a read-only file's among them.
  const TempFolder root;
  write_file(root / "tree/inner/locked.txt", "x");
  write_file(root / "tree/top.txt", "y");
  fs::permissions(root / "tree/inner/locked.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(root / "tree/top.txt", fs::perms::owner_read);
  auto folder = Folder::open(root.path());
  ASSERT_TRUE(folder);
  const auto removed = folder->remove_tree("tree");
  ASSERT_TRUE(removed.ok()) << removed.error().text();
  EXPECT_FALSE(fs::exists(root / "tree"));
}

// The lock's answer: true or false when it could be asked, none on an error.
std::optional<bool> lock(const Folder& folder) {
  auto locked = folder.try_lock();
  EXPECT_TRUE(locked.ok()) << locked.error().text();
  return locked ? std::optional<bool>(*locked) : std::nullopt;
}

TEST(Folder, OneFolderAtATimeHoldsTheLock) {
  const TempFolder root;
  std::optional<Folder> first = Folder::open(root.path()).value();
  const Folder second = Folder::open(root.path()).value();
  EXPECT_EQ(lock(*first), true);
  EXPECT_EQ(lock(*first), true);  // its own, still
  EXPECT_EQ(lock(second), false);
  // The locked folder is still the holder's to work in, and anybody's to look into.
  ASSERT_TRUE(first->write_new_file("marker", "m").ok());
  const Folder third = Folder::open(root.path()).value();
  const auto marker = third.read_file("marker", 10);
  ASSERT_TRUE(marker.ok()) << marker.error().text();
  EXPECT_EQ(*marker, "m");
  EXPECT_EQ(lock(third), false);
  ASSERT_TRUE(first->remove_file("marker").ok());
  first.reset();
  EXPECT_EQ(lock(second), true);
}

TEST(Folder, NewFilesAreNeverWrittenOverAndCopiesAreNew) {
  const TempFolder root;
  fs::create_directory(root / "to");
  const Folder from = Folder::open(root.path()).value();
  const Folder to = Folder::open(root / "to").value();
  ASSERT_TRUE(from.write_new_file("a.txt", "hello").ok());
  const auto again = from.write_new_file("a.txt", "other");
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(is_already_exists(again.error())) << again.error().text();
  EXPECT_EQ(from.read_file("a.txt", 4).value_or("failed"), "hell");
  EXPECT_EQ(from.read_file("a.txt", 100).value_or("failed"), "hello");
  EXPECT_EQ((*from.look_up("a.txt"))->size, 5u);
  EXPECT_FALSE(from.read_file("to", 4).ok());  // a folder is no file
  EXPECT_FALSE(from.read_file("missing", 4).ok());

  ASSERT_TRUE(from.copy_file("a.txt", to, "b.txt").ok());
  EXPECT_EQ(read_file(root / "to/b.txt"), "hello");
  const auto copied_again = from.copy_file("a.txt", to, "b.txt");
  ASSERT_FALSE(copied_again.ok());
  EXPECT_TRUE(is_already_exists(copied_again.error())) << copied_again.error().text();
  EXPECT_FALSE(from.copy_file("to", to, "c").ok());
  EXPECT_FALSE(fs::exists(root / "to/c"));
}

TEST(Folder, APrivateFolderHeldUnderItsLockIsRemovedByItsHolderOrOnceTheHolderIsGone) {
  // The order the extraction's staging folder follows: made private, opened and locked, a
  // marker and a folder to work in made inside; then removed from inside out by its holder,
  // or, once the holder is gone without removing it, by whoever takes the lock next.
  const TempFolder root;
  const Folder destination = Folder::open(root.path()).value();
  auto make = [&](const char* name) {
    EXPECT_TRUE(destination.make_folder(name, true).ok());
    auto held = std::make_unique<std::pair<Folder, std::optional<Folder>>>(
        destination.open_folder(name).value(), std::nullopt);
    EXPECT_EQ(lock(held->first), true);
    EXPECT_TRUE(held->first.write_new_file("marker", "ours").ok());
    EXPECT_TRUE(held->first.make_folder("out", false).ok());
    held->second = held->first.open_folder("out").value();
    EXPECT_TRUE(held->second->write_new_file("extracted.txt", "x").ok());
    return held;
  };
  auto removed_by = [&](std::unique_ptr<std::pair<Folder, std::optional<Folder>>> held,
                        const char* name) {
    held->second.reset();
    EXPECT_TRUE(held->first.remove_tree("out").ok());
    EXPECT_TRUE(held->first.remove_tree("marker").ok());
    held.reset();
    const auto removed = destination.remove_tree(name);
    EXPECT_TRUE(removed.ok()) << removed.error().text();
    EXPECT_FALSE(*destination.look_up(name));
  };

  auto live = make("live");
  // Another run sees it for what it is, and cannot take it while its holder lives.
  EXPECT_EQ(destination.is_own_private_folder("live").value_or(false), true);
  {
    const Folder seen = destination.open_folder("live").value();
    EXPECT_EQ(seen.read_file("marker", 10).value_or(""), "ours");
    EXPECT_EQ(lock(seen), false);
  }
  removed_by(std::move(live), "live");

  auto left = make("left");
  left->second.reset();
  left.reset();  // its holder ends without removing it
  auto taken = std::make_unique<std::pair<Folder, std::optional<Folder>>>(
      destination.open_folder("left").value(), std::nullopt);
  EXPECT_EQ(lock(taken->first), true);
  removed_by(std::move(taken), "left");
}
