#include "placing.hpp"

#include <optional>
#include <unordered_set>

#include "live_runs.hpp"
#include "names.hpp"
#include "quarvelin/archive/heal.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/platform/folder_chain.hpp"
#include "quarvelin/platform/text.hpp"
#include "random_name.hpp"
#include "staging.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Folder;
using platform::IoError;

namespace {

// Numbered names tried for one entry, and looks at one name that keeps changing under the
// move: bounds for an entry that something else keeps racing.
constexpr std::uint64_t kMaxNumber = 100000;
constexpr int kMaxLooks = 16;
constexpr std::string_view kNameKeepsChanging = "its name keeps changing";
constexpr std::string_view kNoFreeName = "no free name";

std::function<void(const fs::path&)>& entering_seam() {
  static std::function<void(const fs::path&)> seam;
  return seam;
}

ExistingKind existing_kind(const std::optional<platform::EntryInfo>& info) {
  if (!info) return ExistingKind::none;
  switch (info->kind) {
    case EntryKind::folder:
      return ExistingKind::folder;
    case EntryKind::link:
      return ExistingKind::link;
    case EntryKind::file:
      break;
  }
  return ExistingKind::file;
}

// A move, with the three attempts a refusal that may pass by itself gets (another program
// holding the file open on Windows).
Result<void, IoError> move_entry(const Folder& from, const fs::path& name, const Folder& to,
                                 const fs::path& target, bool replace) {
  return retry_three_times_if([&] { return from.move(name, to, target, replace); },
                              platform::is_transient);
}

// What `mv` does across volumes: a copy under a hidden name beside the target, renamed into
// place, then the staged copy removed.
Result<void, IoError> copy_across(const Folder& from, const StagedEntry& entry, const Folder& to,
                                  const fs::path& target, bool replace) {
  for (int attempt = 0;; ++attempt) {
    const fs::path temporary = platform::path_from_utf8(".quarvelin-copy-" + random_name_part());
    Result<void, IoError> copied;
    if (entry.kind == StagedKind::link) {
      auto leads = from.read_link(entry.name);
      copied = leads ? to.make_link(temporary, *leads) : Result<void, IoError>(err(leads.error()));
    } else {
      copied = from.copy_file(entry.name, to, temporary);
    }
    if (!copied) {
      if (platform::is_already_exists(copied.error()) && attempt < 8) continue;
      return copied;
    }
    auto moved = move_entry(to, temporary, to, target, replace);
    if (!moved) {
      (void)to.remove_file(temporary);
      return moved;
    }
    (void)from.remove_file(entry.name);  // what is left goes with the staging folder
    return {};
  }
}

class Placer {
 public:
  Placer(const Folder& staging, const Folder& destination, ConflictPolicy policy,
         const Listing& listing)
      : from_(staging), to_(destination), policy_(policy), listing_(listing) {}

  PlacingResult run(std::vector<StagedEntry>& top) {
    folder(top, true);
    return std::move(result_);
  }

 private:
  // Places the entries of the current staging folder into the current destination folder.
  void folder(std::vector<StagedEntry>& entries, bool top) {
    std::optional<std::unordered_set<std::string>> staged_names;
    for (auto& entry : entries) {
      if (result_.stopped || extractions_stopping()) {
        result_.stopped = true;
        return;
      }
      if (entry.failed || (entry.kind == StagedKind::folder && entry.only_failed)) continue;
      place(entry, entries, staged_names, top);
    }
  }

  void place(StagedEntry& entry, const std::vector<StagedEntry>& entries,
             std::optional<std::unordered_set<std::string>>& staged_names, bool top) {
    const std::string text = entry_name_text(entry.name);
    const bool repaired = needs_repair(text);
    const std::string base = repaired ? sanitize_file_name(text).name : text;
    if (repaired && !staged_names) {
      staged_names.emplace();
      for (const auto& sibling : entries)
        staged_names->insert(entry_name_text(sibling.name));
    }
    Numbering numbering = Numbering::seven_zip;
    std::uint64_t number = 0;
    int looks = 0;
    // What a failed attempt found out about the name, to be used instead of a look.
    ExistingKind known = ExistingKind::none;
    bool use_known = false;
    while (number <= kMaxNumber) {
      if (++looks > kMaxLooks) return refuse(entry, kNameKeepsChanging);
      const std::string name = number == 0 ? base
                               : numbering == Numbering::repair
                                   ? numbered_file_name(base, number)
                                   : seven_zip_numbered_name(base, number);
      const fs::path target = platform::path_from_utf8(name);
      auto here = to_.current();
      if (!here) return refuse(entry, here.error().text());
      const Folder& to = **here;
      ExistingKind existing = ExistingKind::none;
      if (use_known) {
        existing = known;
        use_known = false;
      } else if (repaired && name != text && staged_names->contains(name)) {
        existing = ExistingKind::file;  // another staged entry's name: it is placed itself
      } else {
        auto there = to.look_up(target);
        if (!there) return refuse(entry, there.error().text());
        existing = existing_kind(*there);
      }
      const PlacingMarks marks{repaired, entry.damaged, top && is_staging_name(name)};
      const PlacingDecision decision = decide_placing(entry.kind, existing, policy_, marks);
      switch (decision.action) {
        case PlacingAction::renumber:
          numbering = decision.numbering;
          ++number;
          looks = 0;
          continue;
        case PlacingAction::skip:
          return;
        case PlacingAction::refuse:
          return refuse(entry, decision.reason);
        case PlacingAction::merge: {
          const auto entered = enter(entry, to, target);
          if (entered == Entered::yes) return;
          if (entered == Entered::unopenable) {
            known = ExistingKind::unopenable;
            use_known = true;
          }
          continue;
        }
        case PlacingAction::place:
        case PlacingAction::replace:
          break;
      }
      const bool replace = decision.action == PlacingAction::replace;
      auto from = from_.current();
      if (!from) return refuse(entry, from.error().text());
      Result<void, IoError> moved;
      if (entry.kind == StagedKind::folder && !entry.clean) {
        moved = to.make_folder(target, false);
      } else {
        moved = move_entry(**from, entry.name, to, target, replace);
        if (!moved && platform::is_cross_device(moved.error())) {
          moved = entry.kind == StagedKind::folder
                      ? to.make_folder(target, false)
                      : copy_across(**from, entry, to, target, replace);
          if (moved && entry.kind == StagedKind::folder) entry.clean = false;
        }
      }
      if (!moved) {
        if (platform::is_already_exists(moved.error())) continue;  // taken meanwhile
        if (replace) {
          // What replace expects may have become something else meanwhile: look again.
          auto there = to.look_up(target);
          const ExistingKind now = there ? existing_kind(*there) : ExistingKind::file;
          if (now != ExistingKind::file && now != ExistingKind::link) continue;
        }
        return refuse(entry, moved.error().text());
      }
      if (entry.kind == StagedKind::folder && !entry.clean) {
        // A folder made for it: its entries are placed one by one.
        if (enter(entry, to, target) != Entered::yes) {
          return refuse(entry, "the folder made for it cannot be opened");
        }
      } else if (auto rights = to.inherit_rights(target); !rights) {
        result_.private_rights.push_back(display_name(entry) + " (" + rights.error().text() + ")");
      }
      if (repaired) ++result_.healed;
      if (entry.damaged) result_.damaged_placed.push_back(display_name(entry));
      return;
    }
    refuse(entry, kNoFreeName);
  }

  enum class Entered : std::uint8_t { yes, changed, unopenable };

  // Enters the destination's folder at the name and the entry's own, and places the entry's
  // contents there. A folder that became something else meanwhile is looked at again; one
  // that cannot be opened counts as such.
  Entered enter(StagedEntry& entry, const Folder& to, const fs::path& target) {
    if (auto& seam = entering_seam()) seam(platform::child_path(to.path(), target));
    // Opened without following a link: one swapped in meanwhile is in the way instead.
    if (auto pushed = to_.push(target); !pushed) {
      auto there = to.look_up(target);
      return there && existing_kind(*there) == ExistingKind::folder ? Entered::unopenable
                                                                    : Entered::changed;
    }
    if (auto pushed = from_.push(entry.name); !pushed) {
      to_.pop();
      refuse(entry, pushed.error().text());
      return Entered::yes;
    }
    folder(entry.children, false);
    from_.pop();
    to_.pop();
    return Entered::yes;
  }

  std::string display_name(const StagedEntry& entry) const {
    if (entry.listed) return listing_.entries[*entry.listed].path;
    return platform::utf8_lossy(entry.key);
  }

  // Names the entry, or every file below a folder, as not placed.
  void refuse(const StagedEntry& entry, std::string_view why) {
    if (entry.kind != StagedKind::folder) {
      if (!entry.failed) result_.not_placed.emplace_back(display_name(entry), std::string(why));
      return;
    }
    const std::size_t before = result_.not_placed.size();
    for (const auto& child : entry.children)
      refuse(child, why);
    if (result_.not_placed.size() == before) {
      result_.not_placed.emplace_back(platform::utf8_lossy(entry.key) + "/", std::string(why));
    }
  }

  platform::FolderChain from_;
  platform::FolderChain to_;
  ConflictPolicy policy_;
  const Listing& listing_;
  PlacingResult result_;
};

}  // namespace

PlacingResult place_staged(StagedTree& tree, const Folder& staging, const Folder& destination,
                           ConflictPolicy policy, const Listing& listing) {
  return Placer(staging, destination, policy, listing).run(tree.top);
}

void set_entering_seam(std::function<void(const fs::path&)> seam) {
  entering_seam() = std::move(seam);
}

}  // namespace quarvelin::archive
