#include "placing.hpp"

#include <functional>
#include <unordered_set>

#include "names.hpp"
#include "quarvelin/archive/extension.hpp"
#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/heal.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"
#include "staging.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
using platform::EntryInfo;
using platform::EntryKind;
using platform::Folder;

namespace {

// Enough for every number a real folder could need, and a bound for an entry that keeps
// changing under the move.
constexpr std::uint64_t kMaxAttempts = 100000;

std::function<void(const fs::path&)>& entering_seam() {
  static std::function<void(const fs::path&)> seam;
  return seam;
}

// The entries marked, by their identity on their volume; an entry whose identity could not
// be read is never taken for a marked one.
class MarkSet {
 public:
  explicit MarkSet(const std::vector<EntryInfo>& marks) {
    for (const auto& mark : marks) {
      if (mark.file_id != 0) keys_.insert(key(mark));
    }
  }
  bool contains(const EntryInfo& info) const {
    return info.file_id != 0 && keys_.contains(key(info));
  }

 private:
  struct Hash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& k) const noexcept {
      return std::hash<std::uint64_t>{}(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
  };
  static std::pair<std::uint64_t, std::uint64_t> key(const EntryInfo& info) {
    return {info.device, info.file_id};
  }
  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, Hash> keys_;
};

// 7-Zip's renaming of a file in the way: "name_N.ext", "name_N" without an extension.
std::string renamed_like_seven_zip(std::string_view name, std::uint64_t n) {
  const NameParts parts = split_file_name(name);
  std::string out(parts.stem);
  out += "_" + std::to_string(n);
  if (parts.extension) out += "." + std::string(*parts.extension);
  return out;
}

class Placer {
 public:
  Placer(ConflictPolicy policy, const PlacingMarks& marks)
      : policy_(policy), damaged_(marks.damaged), renamed_(marks.renamed) {}

  Result<void, ArchiveError> folder(const Folder& from, const Folder& to, bool top) {
    // The names first: the listing is not read while entries move out of it.
    std::vector<fs::path> names;
    {
      auto reader = from.list();
      if (!reader) return err(ArchiveError::io(reader.error()));
      for (;;) {
        auto next = reader->next();
        if (!next) return err(ArchiveError::io(next.error()));
        if (!*next) break;
        names.push_back(std::move((*next)->name));
      }
    }
    std::optional<ArchiveError> first;
    for (const auto& name : names) {
      auto placed = entry(from, to, name, top);
      if (!placed && !first) first = std::move(placed).error();
    }
    if (first) return err(std::move(*first));
    return {};
  }

 private:
  Result<void, ArchiveError> entry(const Folder& from, const Folder& to, const fs::path& name,
                                   bool top) {
    auto found = from.look_up(name);
    if (!found) return err(ArchiveError::io(found.error()));
    if (!*found) return {};
    const EntryInfo& info = **found;
    const bool is_folder = info.kind == EntryKind::folder;
    const bool damaged = !is_folder && damaged_.contains(info);
    const bool repaired = renamed_.contains(info);
    std::string storage;
    const std::string text(name_text(name.native(), storage));
    // A name kept for staging folders would be taken for a stale one and removed later.
    bool in_the_way = top && is_staging_name(text);
    fs::path target = name;
    std::uint64_t number = 0;
    for (std::uint64_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
      if (!in_the_way) {
        auto there = to.look_up(target);
        if (!there) return err(ArchiveError::io(there.error()));
        if (!*there) {
          auto moved = from.move(name, to, target, false);
          if (moved) return {};
          if (!platform::is_already_exists(moved.error()))
            return err(ArchiveError::io(moved.error()));
          continue;  // it appeared meanwhile: look again
        }
        const EntryKind existing = (*there)->kind;
        if (is_folder && existing == EntryKind::folder) {
          if (auto& seam = entering_seam()) seam(platform::child_path(to.path(), target));
          // Opened without following a link: one swapped in meanwhile is in the way instead.
          if (auto inner = to.open_folder(target)) {
            auto source = from.open_folder(name);
            if (!source) return err(ArchiveError::io(source.error()));
            return folder(*source, *inner, false);
          }
        } else if (policy_ == ConflictPolicy::overwrite && !is_folder && !damaged && !repaired &&
                   existing != EntryKind::folder) {
          auto moved = from.move(name, to, target, true);
          if (moved) return {};
          continue;  // it became something a file cannot replace: look again
        }
        if (damaged) return {};  // never replaces anything; 7-Zip's message names it
        if (policy_ == ConflictPolicy::skip && !repaired) return {};
      }
      in_the_way = false;
      ++number;
      target = repaired ? numbered_name(name, number)
                        : platform::path_from_utf8(renamed_like_seven_zip(text, number));
    }
    return err(ArchiveError::io(
        platform::IoError::with_message("no free name for " + platform::path_to_utf8(name))));
  }

  ConflictPolicy policy_;
  MarkSet damaged_;
  MarkSet renamed_;
};

}  // namespace

Result<void, ArchiveError> place_entries(const Folder& staging, const Folder& destination,
                                         ConflictPolicy policy, const PlacingMarks& marks) {
  return Placer(policy, marks).folder(staging, destination, true);
}

void set_entering_seam(std::function<void(const fs::path&)> seam) {
  entering_seam() = std::move(seam);
}

}  // namespace quarvelin::archive
