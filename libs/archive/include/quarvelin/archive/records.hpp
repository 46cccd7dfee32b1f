// The records the archive engine takes and gives. Plain values: each owns its texts and lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::archive {

enum class ArchiveFormat : std::uint8_t { zip, rar };

// What 7-Zip does with a file that already exists in the destination.
enum class ConflictPolicy : std::uint8_t { overwrite, skip, rename };

// "zip" / "rar".
std::string_view format_text(ArchiveFormat format);
// Exact, case-sensitive match of the JSON text.
std::optional<ArchiveFormat> format_from_text(std::string_view text);
// "overwrite" / "skip" / "rename".
std::string_view conflict_text(ConflictPolicy policy);
std::optional<ConflictPolicy> conflict_from_text(std::string_view text);
// The 7-Zip overwrite-mode switch: "-aoa", "-aos", "-aou".
std::string_view conflict_switch(ConflictPolicy policy);

// One entry of a 7-Zip technical listing.
struct ArchiveEntry {
  std::string path;  // exactly as listed, not trimmed
  std::uint64_t size = 0;
  bool is_folder = false;
  bool encrypted = false;
  friend bool operator==(const ArchiveEntry&, const ArchiveEntry&) = default;
};

// One archive of a plan.
struct ArchiveTarget {
  std::filesystem::path path;
  ArchiveFormat format = ArchiveFormat::zip;  // never read by the engine
  std::filesystem::path destination;
  std::optional<std::string> password;
  friend bool operator==(const ArchiveTarget&, const ArchiveTarget&) = default;
};

struct ExtractPlan {
  std::vector<ArchiveTarget> archives;
  ConflictPolicy conflict = ConflictPolicy::rename;
  // None: every entry. A list: only files whose extension is listed; empty: nothing.
  std::optional<std::vector<std::string>> extensions;
  friend bool operator==(const ExtractPlan&, const ExtractPlan&) = default;
};

struct ExtensionCount {
  std::string ext;  // lower case (ASCII), without the dot; empty for names ending in "."
  std::uint64_t count = 0;
  friend bool operator==(const ExtensionCount&, const ExtensionCount&) = default;
};

struct ExtractProgress {
  std::uint64_t archive_index = 0;
  std::uint64_t archives_total = 1;
  std::string current_archive;
  std::optional<std::string> current_entry;
  std::uint64_t bytes_done = 0;
  std::optional<std::uint64_t> bytes_total;
  float fraction = 0.0f;
  friend bool operator==(const ExtractProgress&, const ExtractProgress&) = default;
};

struct ExtractFailure {
  std::filesystem::path archive;  // "?" when the failure concerns no archive
  std::optional<std::string> entry;
  std::string operation;  // "extract_archive" or "start"
  std::string reason;     // archive_error_text of the error
  std::optional<std::string> technical;
  friend bool operator==(const ExtractFailure&, const ExtractFailure&) = default;
};

struct ExtractSummary {
  std::uint64_t succeeded = 0;
  std::vector<ExtractFailure> failed;
  std::uint64_t healed = 0;
  friend bool operator==(const ExtractSummary&, const ExtractSummary&) = default;
};

// Called synchronously on the thread that runs the plan; takes each record by value.
using ProgressCallback = std::function<void(ExtractProgress)>;

}  // namespace quarvelin::archive
