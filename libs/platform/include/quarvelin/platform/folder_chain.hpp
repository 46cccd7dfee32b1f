// A path of open folders from a root down, for walks that may go deeper than the descriptors
// a process can hold: at most a fixed number of the folders below the root stay open, and
// one that was closed is opened again, name by name, from the nearest open folder above it,
// never through a link. On Windows every folder on the path stays open, so none of them can
// be renamed or removed while the walk is below it.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "quarvelin/platform/folder.hpp"

namespace quarvelin::platform {

// How many folders below its root a chain keeps open: a few dozen on POSIX, where
// descriptors are counted; all of them on Windows.
std::size_t held_folder_limit() noexcept;

class FolderChain {
 public:
  explicit FolderChain(const Folder& root, std::size_t limit = held_folder_limit());
  FolderChain(FolderChain&&) noexcept = default;

  // Opens the folder at the name in the current folder and makes it the current one.
  Result<void, IoError> push(const std::filesystem::path& name);
  // Makes the folder above the current one current again; the current one is closed.
  void pop();
  // The current folder, opened again when it was closed to keep within the limit.
  Result<const Folder*, IoError> current();
  // How many folders below the root the path holds.
  std::size_t depth() const noexcept { return levels_.size(); }
  // The names from the root down to the current folder.
  std::vector<std::filesystem::path> names() const;
  // The current folder's name in the folder above it (empty at the root).
  const std::filesystem::path& name() const noexcept;

 private:
  struct Level {
    std::filesystem::path name;
    std::optional<Folder> folder;
  };
  void close_beyond_limit(std::size_t keep);
  const Folder* root_;
  std::size_t limit_;
  std::size_t open_ = 0;
  std::deque<Level> levels_;  // a deque: a folder handed out stays where it is on a push
};

}  // namespace quarvelin::platform
