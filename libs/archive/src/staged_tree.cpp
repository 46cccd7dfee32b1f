/*
 * Surveys what 7-Zip wrote into its staging output, walking it once and depth first into a
 * StagedTree, and matches each file or link with the listing entries written at the same key. The
 * Survey constructor indexes every non-folder listing entry under its written key, taking the raw
 * path bytes when RawPaths has them. `run` then lists each folder through the FolderChain,
 * descending with push and pop. Files take their faults and size check from the listing, links may
 * be repointed at the destination, and each folder is settled once its children are done. A stop
 * request ends the walk early with `stopped` set.
 */
#include "staged_tree.hpp"

#include "listing_index.hpp"
#include "live_runs.hpp"
#include "names.hpp"
#include "quarvelin/platform/folder_chain.hpp"
#include "quarvelin/platform/text.hpp"
#include "random_name.hpp"
#include "written_path.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
using platform::EntryKind;
using platform::IoError;

// The result is copied into a std::string because `name_text` is handed `storage`, a local buffer
// that ends with this function.
std::string entry_name_text(const fs::path& name) {
  std::string storage;
  return std::string(name_text(name.native(), storage));
}

namespace {

// Folder and link map across, and every other kind, file included, becomes file.
StagedKind staged_kind(EntryKind kind) {
  switch (kind) {
    case EntryKind::folder:
      return StagedKind::folder;
    case EntryKind::link:
      return StagedKind::link;
    case EntryKind::file:
      break;
  }
  return StagedKind::file;
}

class Survey {
 public:
  Survey(const platform::Folder& output, const SurveyInput& input) : chain_(output), input_(input) {
    RawPaths raw(input.listing);
    // Several listing entries can share one key. For example, "a/./b.txt" at index 3 and "a/b.txt"
    // at index 7 both give "a/b.txt", which then holds {3, 7}.
    for (std::size_t i = 0; i < input.listing.entries.size(); ++i) {
      const ArchiveEntry& entry = input.listing.entries[i];
      if (entry.is_folder) continue;
      const std::string* bytes = raw.at(i);
      by_key_[written_key(bytes != nullptr ? *bytes : entry.path)].push_back(i);
    }
    // One flag for each listing entry, folders included. All start at 0, and only `file` sets
    // them.
    tree_.matched.assign(input.listing.entries.size(), 0);
  }

  Result<StagedTree, IoError> run() {
    // The empty key makes the keys of top-level entries their bare names.
    if (auto done = folder({}, tree_.top); !done) return err(done.error());
    return std::move(tree_);
  }

 private:
  Result<void, IoError> folder(const std::string& key, std::vector<StagedEntry>& out) {
    std::vector<platform::DirectoryEntry> listed;
    {
      auto current = chain_.current();
      if (!current) return err(current.error());
      auto reader = (*current)->list();
      if (!reader) return err(reader.error());
      for (;;) {
        auto next = reader->next();
        if (!next) return err(next.error());
        if (!*next) break;
        listed.push_back(std::move(**next));
      }
    }
    out.reserve(listed.size());
    for (auto& item : listed) {
      // On a stop this returns success with a partial tree, and every level above returns at the
      // `stopped` check below.
      if (extractions_stopping()) {
        tree_.stopped = true;
        return {};
      }
      StagedEntry entry;
      entry.name = std::move(item.name);
      entry.kind = staged_kind(item.kind);
      const std::string text = entry_name_text(entry.name);
      // Key "docs" and name "a.txt" give "docs/a.txt", the form `written_key` builds, so it can be
      // looked up in `by_key_`.
      entry.key = key.empty() ? text : key + "/" + text;
      if (entry.kind == StagedKind::folder) {
        // `pop` runs before `inner` is checked, so the chain is back at this folder even when the
        // subfolder failed.
        if (auto pushed = chain_.push(entry.name); !pushed) return pushed;
        auto inner = folder(entry.key, entry.children);
        chain_.pop();
        if (!inner) return inner;
        if (tree_.stopped) return {};
        // Settling must follow the walk of the children, because it reads their flags.
        settle_folder(entry);
      } else {
        auto kept = file(entry);
        if (!kept) return err(kept.error());
        // An entry that vanished between the listing and the look-up is left out of the tree.
        if (!*kept) continue;
      }
      out.push_back(std::move(entry));
    }
    return {};
  }

  // A file or link: its listing entry, 7-Zip's word on it and its size; false when it went.
  Result<bool, IoError> file(StagedEntry& entry) {
    auto current = chain_.current();
    if (!current) return err(current.error());
    auto found = (*current)->look_up(entry.name);
    if (!found) return err(found.error());
    if (!*found) return false;
    const auto listed = by_key_.find(entry.key);
    if (listed == by_key_.end()) {
      // With no matching listing entry, a file counts as damaged only when 7-Zip's verdict failed,
      // and a link never does.
      entry.damaged = input_.verdict_failed && entry.kind == StagedKind::file;
    } else {
      bool size_listed = false;
      // Every index under the key is marked matched. A fault on any of them marks the entry, and
      // one matching listed size is enough: with listed sizes 10 and 12 and a staged size of 12,
      // `size_listed` is true.
      for (const std::size_t i : listed->second) {
        tree_.matched[i] = 1;
        if (const auto fault = input_.faults.find(i); fault != input_.faults.end()) {
          if (fault->second == Fault::damaged) {
            entry.damaged = true;
          } else {
            entry.failed = true;
          }
        }
        size_listed = size_listed || input_.listing.entries[i].size == (*found)->size;
      }
      // Of several matching entries, the first index under the key is the one recorded.
      entry.listed = listed->second.front();
      // A link's size is that of its target's text, which 7-Zip may have rewritten.
      if (entry.kind == StagedKind::file && !size_listed) entry.damaged = true;
    }
    if (entry.kind == StagedKind::link) {
      if (auto pointed = repoint_link(**current, entry.name); !pointed) return err(pointed.error());
    }
    return true;
  }

  // A link that 7-Zip rooted in its output folder leads to the same place in the destination.
  Result<void, IoError> repoint_link(const platform::Folder& folder, const fs::path& name) {
    if (input_.link_roots.empty()) return {};
    auto target = folder.read_link(name);
    if (!target) return {};  // a link whose target cannot be read is placed as it is
    const std::string text = entry_name_text(*target);
    for (const auto& root : input_.link_roots) {
      // The root must end the text or be followed by a separator, so root "/s/out" matches
      // "/s/out/x" but not "/s/outer". With destination_root "/d", "/s/out/x" becomes "/d/x". Only
      // the first matching root is used.
      if (!text.starts_with(root) ||
          (text.size() > root.size() && text[root.size()] != '/' && text[root.size()] != '\\')) {
        continue;
      }
      const fs::path repointed =
          platform::path_from_utf8(input_.destination_root + text.substr(root.size()));
      // The new link is made under a random name and then moved over the old one, with the `true`
      // argument, so the name never lacks a link. When the move fails, the temporary link is
      // removed and the move's error is returned.
      const fs::path temporary = platform::path_from_utf8(".quarvelin-link-" + random_name_part());
      if (auto made = folder.make_link(temporary, repointed); !made) return made;
      auto moved = folder.move(temporary, folder, name, true);
      if (!moved) (void)folder.remove_file(temporary);
      return moved;
    }
    return {};
  }

  // Whether the folder moves in one piece: nothing below it failed, is damaged or needs its
  // name repaired.
  static void settle_folder(StagedEntry& folder) {
    bool clean = true;
    // An empty folder never counts as holding only failed files. A file child keeps its default
    // `clean` of true, so for files only failed, damaged and name repair matter.
    bool only_failed = !folder.children.empty();
    for (const auto& child : folder.children) {
      const bool gone = child.failed || (child.kind == StagedKind::folder && child.only_failed);
      only_failed = only_failed && gone;
      clean = clean && !child.failed && !child.damaged && child.clean &&
              !needs_repair(entry_name_text(child.name));
    }
    folder.clean = clean;
    folder.only_failed = only_failed;
  }

  platform::FolderChain chain_;
  const SurveyInput& input_;
  // Written key to the listing indexes of the non-folder entries written there.
  std::unordered_map<std::string, std::vector<std::size_t>> by_key_;
  StagedTree tree_;
};

}  // namespace

Result<StagedTree, IoError> survey_staging(const platform::Folder& output,
                                           const SurveyInput& input) {
  return Survey(output, input).run();
}

}  // namespace quarvelin::archive
