#include "quarvelin/archive/heal.hpp"

#include <array>
#include <optional>
#include <system_error>

#include "names.hpp"
#include "quarvelin/archive/extension.hpp"
#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/paths.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/folder_chain.hpp"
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
  // 1. Reserved and control characters become "_". The C1 controls are characters of UTF-8
  // text: in a name that is not UTF-8 (bytes of a local code page) their bytes belong to
  // other characters, and only the ASCII rules apply.
  const bool text = platform::is_valid_utf8(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool c1 = text && is_c1_control_at(name, i);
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

ArchiveError io(const platform::IoError& error) {
  return ArchiveError::io(error);
}

// The repair walk, through a chain of open folders: each folder's names are read whole
// before any of them is renamed or entered.
class Repair {
 public:
  Repair(const platform::Folder& root, ExtractSummary& summary) : chain_(root), summary_(summary) {}

  Result<void, ArchiveError> folder() {
    std::vector<DirectoryEntry> entries;
    {
      auto current = chain_.current();
      if (!current) return err(io(current.error()));
      auto reader = (*current)->list();
      if (!reader) return err(io(reader.error()));
      for (;;) {
        auto next = reader->next();
        if (!next) return err(io(next.error()));
        if (!*next) break;
        entries.push_back(std::move(**next));
      }
    }
    for (const auto& entry : entries) {
      auto handled = this->entry(entry);
      if (!handled) return handled;
    }
    return {};
  }

 private:
  Result<void, ArchiveError> entry(const DirectoryEntry& entry) {
    const bool is_folder = entry.kind == EntryKind::folder;
    std::string storage;
    const std::string_view name = name_text(entry.name.native(), storage);
    if (!needs_repair(name)) return is_folder ? walk(entry.name) : Result<void, ArchiveError>();
    auto current = chain_.current();
    if (!current) return err(io(current.error()));
    const platform::Folder& parent = **current;
    std::string repaired;
    repair_name(name, &repaired);
    fs::path target = platform::path_from_utf8(repaired);
    for (std::uint64_t n = 1;; ++n) {
      // A look-up that fails counts as free: the rename then says what is wrong.
      auto there = parent.look_up(target);
      if (!there || !*there) {
        auto renamed =
            retry_three_times([&] { return parent.move(entry.name, parent, target, false); });
        if (renamed) break;
        // Taken meanwhile: the next number.
        if (!platform::is_already_exists(renamed.error())) return err(io(renamed.error()));
      }
      target = platform::path_from_utf8(numbered_file_name(repaired, n));
    }
    ++summary_.healed;
    return is_folder ? walk(target) : Result<void, ArchiveError>();
  }

  Result<void, ArchiveError> walk(const fs::path& name) {
    if (auto pushed = chain_.push(name); !pushed) return err(io(pushed.error()));
    auto walked = folder();
    chain_.pop();
    return walked;
  }

  platform::FolderChain chain_;
  ExtractSummary& summary_;
};

}  // namespace

bool needs_repair(std::string_view name) {
  return repair_name(name, nullptr);
}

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

std::string seven_zip_numbered_name(std::string_view name, std::uint64_t n) {
  const NameParts parts = split_file_name(name);
  std::string out(parts.stem);
  out += "_" + std::to_string(n);
  if (parts.extension) {
    out += '.';
    out += *parts.extension;
  }
  return out;
}

SanitizedName sanitize_file_name(std::string_view name) {
  SanitizedName out;
  out.changed = repair_name(name, &out.name);
  return out;
}

fs::path numbered_name(const fs::path& path, std::uint64_t n) {
  std::string storage;
  const fs::path file = path.filename();  // the name's view below points into it
  const std::string_view name = name_text(file.native(), storage);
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
  auto opened = platform::Folder::open(exact_path(folder));
  if (!opened) return err(io(opened.error()));
  return Repair(*opened, summary).folder();
}

}  // namespace quarvelin::archive
