// What an open folder does the same way on every system.
#include "quarvelin/platform/folder.hpp"

namespace quarvelin::platform {

Result<void, IoError> Folder::remove_tree(const std::filesystem::path& name) const {
  auto found = look_up(name);
  if (!found) return err(found.error());
  if (!*found) return {};
  if ((*found)->kind == EntryKind::folder) {
    // The folder's own handle is closed before the folder itself goes.
    auto folder = open_folder(name);
    if (!folder) return err(folder.error());
    auto reader = folder->list();
    if (!reader) return err(reader.error());
    for (;;) {
      auto next = reader->next();
      if (!next) return err(next.error());
      if (!*next) break;
      auto removed = folder->remove_tree((*next)->name);
      if (!removed) return removed;
    }
  }
  auto removed =
      (*found)->kind == EntryKind::folder ? remove_empty_folder(name) : remove_file(name);
  if (!removed && !is_not_found(removed.error())) return removed;
  return {};
}

}  // namespace quarvelin::platform
