// What an open folder does the same way on every system.
#include "quarvelin/platform/folder.hpp"

#include <vector>

#include "quarvelin/platform/folder_chain.hpp"

namespace quarvelin::platform {
namespace {

// Removes the file, link or empty folder at the name; nothing there is no error.
Result<void, IoError> remove_one(const Folder& folder, const std::filesystem::path& name,
                                 EntryKind kind) {
  auto removed =
      kind == EntryKind::folder ? folder.remove_empty_folder(name) : folder.remove_file(name);
  if (!removed && !is_not_found(removed.error())) return removed;
  return {};
}

}  // namespace

Result<void, IoError> Folder::remove_tree(const std::filesystem::path& name) const {
  auto found = look_up(name);
  if (!found) return err(found.error());
  if (!*found) return {};
  if ((*found)->kind != EntryKind::folder) return remove_one(*this, name, (*found)->kind);

  // Depth first without recursion: each folder's names are read whole before anything in it
  // goes, its sub-folders are entered one at a time, and a folder's own handle is closed
  // before the folder itself goes. The chain bounds the handles held at any depth.
  FolderChain chain(*this);
  std::vector<std::vector<DirectoryEntry>> pending;  // per level: what is left to remove
  auto read_all = [&]() -> Result<std::vector<DirectoryEntry>, IoError> {
    auto current = chain.current();
    if (!current) return err(current.error());
    auto reader = (*current)->list();
    if (!reader) return err(reader.error());
    std::vector<DirectoryEntry> entries;
    for (;;) {
      auto next = reader->next();
      if (!next) return err(next.error());
      if (!*next) return entries;
      entries.push_back(std::move(**next));
    }
  };
  auto enter = [&](const std::filesystem::path& folder) -> Result<void, IoError> {
    if (auto pushed = chain.push(folder); !pushed) return pushed;
    auto entries = read_all();
    if (!entries) {
      chain.pop();
      return err(entries.error());
    }
    pending.push_back(std::move(entries).value());
    return {};
  };
  if (auto entered = enter(name); !entered) return entered;
  while (!pending.empty()) {
    if (pending.back().empty()) {
      pending.pop_back();
      const std::filesystem::path done = chain.name();
      chain.pop();
      auto parent = chain.current();
      if (!parent) return err(parent.error());
      if (auto removed = remove_one(**parent, done, EntryKind::folder); !removed) return removed;
      continue;
    }
    const DirectoryEntry entry = std::move(pending.back().back());
    pending.back().pop_back();
    if (entry.kind == EntryKind::folder) {
      auto entered = enter(entry.name);
      if (!entered && !is_not_found(entered.error())) return entered;
      continue;
    }
    auto current = chain.current();
    if (!current) return err(current.error());
    if (auto removed = remove_one(**current, entry.name, entry.kind); !removed) return removed;
  }
  return {};
}

}  // namespace quarvelin::platform
