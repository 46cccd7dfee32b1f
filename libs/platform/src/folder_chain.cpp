/*
 * Keeps the chain of folders a walk has entered below a root, with only a limited number of them
 * open at once. When a push or a reopen goes over the limit, the handles nearest the root are
 * dropped. current() reopens them on demand, from the nearest open ancestor downwards, using the
 * name each level keeps.
 */
#include "quarvelin/platform/folder_chain.hpp"

#include <algorithm>

namespace quarvelin::platform {

FolderChain::FolderChain(const Folder& root, std::size_t limit)
    : root_(&root), limit_(std::max<std::size_t>(limit, 1)) {}

Result<void, IoError> FolderChain::push(const std::filesystem::path& name) {
  auto parent = current();
  if (!parent) return err(parent.error());
  auto opened = (*parent)->open_folder(name);
  if (!opened) return err(opened.error());
  levels_.push_back(Level{name, std::move(opened).value()});
  ++open_;
  // Example with limit 2: after pushing a, b and c, the handle for a is closed and b and c stay
  // open.
  close_beyond_limit(levels_.size() - 1);
  return {};
}

void FolderChain::pop() {
  if (levels_.empty()) return;
  if (levels_.back().folder) --open_;
  levels_.pop_back();
}

Result<const Folder*, IoError> FolderChain::current() {
  if (levels_.empty()) return root_;
  if (levels_.back().folder) return &*levels_.back().folder;
  // The nearest open folder above, then each closed one below it in turn.
  std::size_t from = levels_.size() - 1;
  // Stops at level 0 when no level above is open, so reopening starts from the root.
  while (from > 0 && !levels_[from - 1].folder)
    --from;
  for (std::size_t i = from; i < levels_.size(); ++i) {
    const Folder& parent = i == 0 ? *root_ : *levels_[i - 1].folder;
    auto opened = parent.open_folder(levels_[i].name);
    if (!opened) return err(opened.error());
    levels_[i].folder.emplace(std::move(opened).value());
    ++open_;
    close_beyond_limit(i);
  }
  return &*levels_.back().folder;
}

std::vector<std::filesystem::path> FolderChain::names() const {
  std::vector<std::filesystem::path> out;
  out.reserve(levels_.size());
  for (const auto& level : levels_)
    out.push_back(level.name);
  return out;
}

const std::filesystem::path& FolderChain::name() const noexcept {
  static const std::filesystem::path kNone;
  return levels_.empty() ? kNone : levels_.back().name;
}

// Closes the open folders nearest the root until the limit holds, never the one at `keep`.
void FolderChain::close_beyond_limit(std::size_t keep) {
  for (std::size_t i = 0; open_ > limit_ && i < keep; ++i) {
    if (levels_[i].folder) {
      levels_[i].folder.reset();
      --open_;
    }
  }
}

}  // namespace quarvelin::platform
