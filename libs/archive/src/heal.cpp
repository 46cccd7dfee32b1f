#include "quarvelin/archive/heal.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <type_traits>
#include <unordered_set>

#include "ascii.hpp"
#include "quarvelin/archive/extension.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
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

// Whether sanitize_file_name would change the name, without building the repaired one.
bool needs_repair(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (is_reserved_ascii(static_cast<unsigned char>(name[i])) || is_c1_control_at(name, i)) {
      return true;
    }
  }
  return is_device_name(split_file_name(name).stem);
}

// Links are never walked through: only a real folder is a folder here.
bool is_real_folder(const fs::file_status& status) {
  return fs::is_directory(status) && !fs::is_symlink(status);
}

// Whether anything, a dangling link included, is at the path; a failed look-up counts as free.
bool is_taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

ArchiveError io(const std::error_code& ec) {
  return ArchiveError::io(platform::io_error_from(ec));
}

// The last component of a native path that is bytes already (POSIX), when it is valid UTF-8;
// none for wide paths (Windows), which need converting.
template <class Native>
std::optional<std::string_view> byte_name(const Native& native) {
  if constexpr (std::is_same_v<Native, std::string>) {
    const std::string_view text = native;
    const std::size_t slash = text.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (is_ascii(name) || platform::is_valid_utf8(name)) return name;
  }
  return std::nullopt;
}

// The entry's name as UTF-8 text, invalid sequences replaced; a valid byte name is used in
// place, which spares the walk a copy per entry.
std::string_view name_text(const fs::path& path, std::string& storage) {
  if (const auto name = byte_name(path.native())) return *name;
  storage = platform::path_to_utf8(path.filename());
  return storage;
}

Result<void, ArchiveError> heal_entry(const fs::path& path, bool is_folder,
                                      ExtractSummary& summary) {
  std::string storage;
  const std::string_view name = name_text(path, storage);
  if (!needs_repair(name)) {
    if (is_folder) return heal_tree(path, summary);
    return {};
  }
  const auto repaired = sanitize_file_name(name);
  const fs::path wanted = path.parent_path() / platform::path_from_utf8(repaired.name);
  fs::path target = wanted;
  for (std::uint64_t n = 1; is_taken(target); ++n)
    target = numbered_name(wanted, n);

  auto renamed = retry_three_times([&]() -> Result<void, std::error_code> {
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) return err(ec);
    return {};
  });
  if (!renamed) return err(io(renamed.error()));
  ++summary.healed;
  if (is_folder) return heal_tree(target, summary);
  return {};
}

}  // namespace

SanitizedName sanitize_file_name(std::string_view name) {
  SanitizedName out;
  out.name.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (is_reserved_ascii(c)) {
      out.name += '_';
      out.changed = true;
    } else if (is_c1_control_at(name, i)) {
      out.name += '_';
      out.changed = true;
      ++i;
    } else {
      out.name += static_cast<char>(c);
    }
  }
  const std::size_t kept = out.name.find_last_not_of(". ");
  const std::size_t length = kept == std::string::npos ? 0 : kept + 1;
  if (length != out.name.size()) {
    out.name.resize(length);
    out.changed = true;
  }
  if (out.name.empty()) {
    out.name = "unnamed";
    out.changed = true;
  }
  if (is_device_name(split_file_name(out.name).stem)) {
    out.name.insert(out.name.begin(), '_');
    out.changed = true;
  }
  return out;
}

fs::path numbered_name(const fs::path& path, std::uint64_t n) {
  const std::string name = platform::path_to_utf8(path.filename());
  const NameParts parts = split_file_name(name);
  std::string numbered(parts.stem.empty() ? std::string_view("file") : parts.stem);
  numbered += " (" + std::to_string(n) + ")";
  if (parts.extension) {
    numbered += '.';
    numbered += *parts.extension;
  }
  return path.parent_path() / platform::path_from_utf8(numbered);
}

Result<void, ArchiveError> heal_tree(const fs::path& folder, ExtractSummary& summary) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return err(io(ec));
  // A failed step to the next entry ends the iteration and leaves its error in ec.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // The types the listing gave, where it gives them: no look-up per entry.
    std::error_code type_ec;
    const bool is_folder = it->is_directory(type_ec) && !platform::is_link(*it);
    auto healed = heal_entry(it->path(), is_folder, summary);
    if (!healed) return healed;
  }
  if (ec) return err(io(ec));
  return {};
}

Result<void, ArchiveError> heal_entries(const fs::path& folder,
                                        const std::vector<std::string>& names,
                                        ExtractSummary& summary) {
  for (const auto& name : names) {
    const fs::path path = folder / platform::path_from_utf8(name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) continue;
    auto healed = heal_entry(path, is_real_folder(status), summary);
    if (!healed) return healed;
  }
  return {};
}

std::vector<std::string> top_level_names(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  for (const auto& entry : entries) {
    std::string_view rest = entry.path;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view component = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (component.empty() || component == "." || component == "..") continue;
      if (seen.insert(component).second) names.emplace_back(component);
      break;
    }
  }
  return names;
}

}  // namespace quarvelin::archive
