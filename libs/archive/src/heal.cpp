#include "quarvelin/archive/heal.hpp"

#include <array>
#include <optional>
#include <system_error>
#include <type_traits>

#include "quarvelin/archive/extension.hpp"
#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
using platform::DirectoryEntry;
using platform::EntryKind;
namespace {

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// The nine reserved characters and the C0 controls and DEL, as a table.
constexpr std::array<bool, 256> kReservedAscii = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c)
    table[c] = true;
  for (const unsigned char c : std::string_view("<>:\"/\\|?*"))
    table[c] = true;
  table[0x7F] = true;
  return table;
}();

bool is_reserved_ascii(unsigned char c) {
  return kReservedAscii[c];
}

// U+0080 to U+009F, the C1 control characters, at name[i] (two bytes in UTF-8).
bool is_c1_control_at(std::string_view name, std::size_t i) {
  if (static_cast<unsigned char>(name[i]) != 0xC2 || i + 1 >= name.size()) return false;
  const auto next = static_cast<unsigned char>(name[i + 1]);
  return next >= 0x80 && next <= 0x9F;
}

bool is_device_name(std::string_view stem) {
  if (stem.size() != 3 && stem.size() != 4) return false;
  for (const auto device : kDeviceNames) {
    if (platform::ascii_iequals(stem, device)) return true;
  }
  return false;
}

// The repair rules, stated once. With `out`, it receives the repaired name; without, the
// answer is only whether the name changes, given at the first rule that changes it (the walk
// asks this of every name and builds no string for the many that need nothing).
bool repair_name(std::string_view name, std::string* out) {
  bool changed = false;
  if (out != nullptr) {
    out->clear();
    out->reserve(name.size() + 1);
  }
  // 1. Reserved and control characters become "_".
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool c1 = is_c1_control_at(name, i);
    if (c1 || is_reserved_ascii(static_cast<unsigned char>(name[i]))) {
      if (out == nullptr) return true;
      changed = true;
      *out += '_';
      if (c1) ++i;
    } else if (out != nullptr) {
      *out += name[i];
    }
  }
  // Without `out`, nothing has changed so far: the name is still the name given.
  std::string_view result = out != nullptr ? std::string_view(*out) : name;
  // 2. Trailing dots and blanks go.
  const std::size_t kept = result.find_last_not_of(". ");
  const std::size_t length = kept == std::string_view::npos ? 0 : kept + 1;
  if (length != result.size()) {
    if (out == nullptr) return true;
    changed = true;
    out->resize(length);
    result = *out;
  }
  // 3. Nothing left: "unnamed".
  if (result.empty()) {
    if (out == nullptr) return true;
    *out = "unnamed";
    return true;
  }
  // 4. A device name gets "_" in front.
  if (is_device_name(split_file_name(result).stem)) {
    if (out == nullptr) return true;
    changed = true;
    out->insert(out->begin(), '_');
  }
  return changed;
}

bool needs_repair(std::string_view name) {
  return repair_name(name, nullptr);
}

// "stem (N).ext", or "stem (N)" for a name without an extension.
std::string numbered_file_name(std::string_view name, std::uint64_t n) {
  const NameParts parts = split_file_name(name);
  std::string numbered(parts.stem.empty() ? std::string_view("file") : parts.stem);
  numbered += " (" + std::to_string(n) + ")";
  if (parts.extension) {
    numbered += '.';
    numbered += *parts.extension;
  }
  return numbered;
}

ArchiveError io(const platform::IoError& error) {
  return ArchiveError::io(error);
}

// A listed name as the repair rules read it. A POSIX name is bytes, used in place: bytes that
// are not UTF-8 (a name in a local code page) stay as they are, and only what the rules
// replace changes. On Windows the name as UTF-8, UTF-16 units that form no character
// replaced.
template <class Native>
std::string_view name_text(const Native& native, std::string& storage) {
  if constexpr (std::is_same_v<Native, std::string>) {
    return native;
  } else {
    storage = platform::path_to_utf8(fs::path(native));
    return storage;
  }
}

// Calls on_entry(folder, entry) for every entry of the folder, in the system's order.
template <class OnEntry>
Result<void, ArchiveError> for_each_entry(const fs::path& folder, OnEntry&& on_entry) {
  auto reader = platform::DirectoryReader::open(folder);
  if (!reader) return err(io(reader.error()));
  for (;;) {
    auto next = reader->next();
    if (!next) return err(io(next.error()));
    if (!*next) return {};
    auto handled = on_entry(folder, **next);
    if (!handled) return handled;
  }
}

// The repair walk. With `before`, entries it shows to be the user's keep their names.
class Repair {
 public:
  Repair(ExtractSummary& summary, const PriorEntries* before)
      : summary_(summary), before_(before) {}

  Result<void, ArchiveError> folder(const fs::path& path) {
    return for_each_entry(path, [this](const fs::path& parent, const DirectoryEntry& entry) {
      return this->entry(parent, entry);
    });
  }

  Result<void, ArchiveError> entry(const fs::path& parent, const DirectoryEntry& entry) {
    const bool is_folder = entry.kind == EntryKind::folder;
    std::string storage;
    const std::string_view name = name_text(entry.name.native(), storage);
    bool keep = !needs_repair(name);
    // Most entries are files that need nothing: they cost no path of their own.
    if (keep && !is_folder) return {};
    const fs::path path = platform::child_path(parent, entry.name);
    if (!keep && before_ != nullptr) {
      const auto theirs = before_->unchanged(path);
      if (!theirs) return err(io(theirs.error()));
      keep = *theirs;
    }
    if (keep) return is_folder ? folder(path) : Result<void, ArchiveError>();
    std::string repaired;
    repair_name(name, &repaired);
    fs::path target = platform::child_path(parent, platform::path_from_utf8(repaired));
    for (std::uint64_t n = 1; platform::entry_exists(target); ++n) {
      target =
          platform::child_path(parent, platform::path_from_utf8(numbered_file_name(repaired, n)));
    }
    auto renamed = retry_three_times([&] { return platform::rename_entry(path, target); });
    if (!renamed) return err(io(renamed.error()));
    ++summary_.healed;
    return is_folder ? folder(target) : Result<void, ArchiveError>();
  }

 private:
  ExtractSummary& summary_;
  const PriorEntries* before_;
};

std::unordered_set<fs::path::string_type> native_names(const std::vector<std::string>& names) {
  std::unordered_set<fs::path::string_type> out;
  for (const auto& name : names)
    out.insert(platform::path_from_utf8(name).native());
  return out;
}

}  // namespace

// Fills a PriorEntries from a walk of the destination.
class PriorRecorder {
 public:
  explicit PriorRecorder(PriorEntries& prior) : prior_(prior) {}

  Result<void, ArchiveError> subtree(const fs::path& path, const DirectoryEntry& entry) {
    if (prior_.every_entry_) prior_.paths_.insert(path.native());
    std::string storage;
    if (needs_repair(name_text(entry.name.native(), storage))) {
      auto identity = platform::file_identity(path, false);
      if (!identity) return err(io(identity.error()));
      prior_.by_file_id_[identity->file_id].push_back(*identity);
    }
    if (entry.kind != EntryKind::folder) return {};
    return for_each_entry(path, [this](const fs::path& parent, const DirectoryEntry& child) {
      return subtree(platform::child_path(parent, child.name), child);
    });
  }

 private:
  PriorEntries& prior_;
};

SanitizedName sanitize_file_name(std::string_view name) {
  SanitizedName out;
  out.changed = repair_name(name, &out.name);
  return out;
}

fs::path numbered_name(const fs::path& path, std::uint64_t n) {
  std::string storage;
  const std::string_view name = name_text(path.filename().native(), storage);
  return path.parent_path() / platform::path_from_utf8(numbered_file_name(name, n));
}

fs::path exact_path(const fs::path& path) {
  if (!platform::is_windows()) return path;
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  return extended_length_path(full.make_preferred());
}

Result<void, ArchiveError> heal_tree(const fs::path& folder, ExtractSummary& summary) {
  return Repair(summary, nullptr).folder(exact_path(folder));
}

Result<void, ArchiveError> PriorEntries::record(const fs::path& destination,
                                                const std::vector<std::string>& archive_names,
                                                bool every_entry) {
  every_entry_ = every_entry;
  const fs::path root = exact_path(destination);
  if (!platform::entry_exists(root)) return {};
  const auto brought = native_names(archive_names);
  PriorRecorder recorder(*this);
  return for_each_entry(root, [&](const fs::path& parent, const DirectoryEntry& entry) {
    top_level_.insert(entry.name.native());
    if (!brought.contains(entry.name.native())) return Result<void, ArchiveError>();
    return recorder.subtree(platform::child_path(parent, entry.name), entry);
  });
}

bool PriorEntries::had_top_level(const fs::path& name) const {
  return top_level_.contains(name.native());
}

Result<bool, platform::IoError> PriorEntries::unchanged(const fs::path& path) const {
  if (by_file_id_.empty()) return false;
  const auto now = platform::file_identity(path, false);
  if (!now) return err(now.error());
  const auto found = by_file_id_.find(now->file_id);
  if (found == by_file_id_.end()) return false;
  for (const auto& then : found->second) {
    if (then.device != now->device || then.is_folder != now->is_folder) continue;
    // A folder stays the user's whatever the extraction put into it; a file or link only
    // while nothing has written to it.
    if (now->is_folder || then == *now) return true;
  }
  return false;
}

Result<void, ArchiveError> heal_extracted(const fs::path& destination,
                                          const std::vector<std::string>& archive_names,
                                          const PriorEntries& before, ExtractSummary& summary) {
  const auto brought = native_names(archive_names);
  Repair repair(summary, &before);
  return for_each_entry(
      exact_path(destination), [&](const fs::path& parent, const DirectoryEntry& entry) {
        if (before.had_top_level(entry.name) && !brought.contains(entry.name.native())) {
          return Result<void, ArchiveError>();
        }
        return repair.entry(parent, entry);
      });
}

namespace {

// Removes the entry and, for a folder, all below it; a link itself, never what it leads to.
Result<void, ArchiveError> remove_entry(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return err(io(platform::io_error_from(ec)));
  return {};
}

// Below a folder that was there before: what `before` does not show goes, folders that it
// shows are looked into.
Result<void, ArchiveError> remove_new_below(const fs::path& folder,
                                            const std::unordered_set<fs::path::string_type>& old) {
  return for_each_entry(folder, [&](const fs::path& parent, const DirectoryEntry& entry) {
    const fs::path path = platform::child_path(parent, entry.name);
    if (!old.contains(path.native())) return remove_entry(path);
    if (entry.kind != EntryKind::folder) return Result<void, ArchiveError>();
    return remove_new_below(path, old);
  });
}

}  // namespace

Result<void, ArchiveError> remove_created(const fs::path& destination,
                                          const std::vector<std::string>& archive_names,
                                          const PriorEntries& before) {
  const auto brought = native_names(archive_names);
  return for_each_entry(
      exact_path(destination), [&](const fs::path& parent, const DirectoryEntry& entry) {
        const fs::path path = platform::child_path(parent, entry.name);
        if (!before.had_top_level(entry.name)) return remove_entry(path);
        if (entry.kind != EntryKind::folder || !brought.contains(entry.name.native())) {
          return Result<void, ArchiveError>();
        }
        return remove_new_below(path, before.paths_);
      });
}

namespace {

// The next component of a listed path that 7-Zip writes, taken off its front; none at the end.
std::optional<std::string_view> next_written_component(std::string_view& path) {
  const std::string_view separators = platform::is_windows() ? "/\\" : "/";
  while (!path.empty()) {
    const std::size_t end = path.find_first_of(separators);
    const std::string_view component = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (!component.empty() && component != "." && component != "..") return component;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> written_components(std::string_view path) {
  std::vector<std::string_view> components;
  while (const auto component = next_written_component(path))
    components.push_back(*component);
  return components;
}

std::vector<std::string> top_level_names(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  for (const auto& entry : entries) {
    std::string_view rest = entry.path;
    const auto first = next_written_component(rest);
    if (first && seen.insert(*first).second) names.emplace_back(*first);
  }
  return names;
}

}  // namespace quarvelin::archive
