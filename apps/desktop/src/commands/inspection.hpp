// Archive inspection: one archive's summary for the panel, and the passes that inspect a list
// of archives on worker threads and report each result and their end as events.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.hpp"
#include "commands/poison_lock.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/host/host.hpp"

namespace quarvelin::desktop {

inline constexpr std::size_t kPreviewLimit = 2000;

struct PreviewEntry {
  std::string path;
  std::uint64_t size = 0;
  friend bool operator==(const PreviewEntry&, const PreviewEntry&) = default;
};

struct ArchiveSummary {
  bool encrypted = false;
  std::vector<archive::ExtensionCount> extensions;
  std::uint64_t entry_count = 0;
  std::vector<PreviewEntry> entries;  // the first kPreviewLimit files, in listing order
  bool truncated = false;
  std::uint64_t file_count = 0;
  friend bool operator==(const ArchiveSummary&, const ArchiveSummary&) = default;
};

// The payload of "inspect://result": exactly one of result and error is present.
struct InspectResult {
  std::uint64_t pass = 0;
  std::string path;
  std::optional<ArchiveSummary> result;
  std::optional<std::string> error;
};

// The payload of "inspect://done".
struct InspectDone {
  std::uint64_t pass = 0;
  std::uint64_t total = 0;
  std::uint64_t completed = 0;
  bool cancelled = false;
};

// The current pass number, shared by the application state and every pass.
using SharedPass = std::shared_ptr<std::atomic<std::uint64_t>>;

// The summary of an archive whose listing needs a password that was not given.
ArchiveSummary locked_summary();
// The summary of a listing and its extension rows.
ArchiveSummary summary_of(const std::vector<archive::ArchiveEntry>& entries,
                          std::vector<archive::ExtensionCount> extensions);

// Locates 7-Zip and lists the archive twice (entries, then extension rows); the error is the
// display text of the engine's error.
Result<ArchiveSummary, std::string> summarize_archive(const std::string& path,
                                                      const std::optional<std::string>& password);

// The processor cap: the reported count of available processors, at most 8; 4 when it is
// unknown (0).
std::size_t processor_cap(unsigned reported_processors);
// The cap for the processors this program may run on (its affinity mask), which may be fewer
// than the machine has.
std::size_t processor_cap();
// min(max(paths, 1), cap).
std::size_t inspection_worker_count(std::size_t paths, std::size_t cap);

// What inspect_archives hands to a pass's coordinator.
struct PassJob {
  host::AppHandle app;
  std::vector<std::string> paths;
  PasswordMap passwords;
  SharedPass inspect_pass;
  std::size_t workers = 1;
  std::uint64_t pass = 0;
  std::uint64_t total = 0;
};

// What the threads of one pass share.
struct PassShared {
  PoisonLock<std::deque<std::string>> queue;
  PasswordMap passwords;
  PoisonLock<std::uint64_t> completed;
  SharedPass inspect_pass;
  std::uint64_t pass = 0;
};

// The coordinator's body: starts the workers, waits for them, sends "inspect://done".
void coordinate_inspection(PassJob job);
// A worker's body: takes archives from the queue while the pass is current, sends each result.
void inspection_worker(const host::AppHandle& app, PassShared& shared);

}  // namespace quarvelin::desktop
