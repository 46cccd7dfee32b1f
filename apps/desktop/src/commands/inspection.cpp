#include "commands/inspection.hpp"

#include <algorithm>
#include <thread>

#include "commands/payloads.hpp"
#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

bool is_current(const PassShared& shared) {
  // This is checked again after each archive, so a change during a long listing drops that one
  // result.
  return shared.inspect_pass->load() == shared.pass;
}

// The next path of the queue; none when it is empty or its lock is marked failed.
std::optional<std::string> take_path(PassShared& shared) {
  auto queue = shared.queue.lock();
  // A poisoned queue lock ends the worker the same way an empty queue does.
  if (!queue || (*queue)->empty()) return std::nullopt;
  std::string path = std::move((*queue)->front());
  (*queue)->pop_front();
  return path;
}

std::optional<std::string> password_for(const PassShared& shared, const std::string& path) {
  auto found = shared.passwords.find(path);
  // An empty password string counts as none, so the listing then runs without a password.
  if (found == shared.passwords.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

}  // namespace

ArchiveSummary locked_summary() {
  ArchiveSummary summary;
  // Only encrypted is set; the counts and lists stay empty because the listing could not be read.
  summary.encrypted = true;
  return summary;
}

ArchiveSummary summary_of(const std::vector<archive::ArchiveEntry>& entries,
                          std::vector<archive::ExtensionCount> extensions) {
  ArchiveSummary summary;
  summary.extensions = std::move(extensions);
  summary.entry_count = entries.size();
  for (const auto& entry : entries) {
    // Any encrypted entry, folder or file, marks the archive as encrypted. entry_count includes
    // folders, while file_count does not.
    summary.encrypted = summary.encrypted || entry.encrypted;
    if (entry.is_folder) continue;
    ++summary.file_count;
    // For example, 2500 files give 2000 preview entries, file_count 2500 and truncated true.
    // Exactly 2000 files are all shown and not marked truncated.
    if (summary.entries.size() < kPreviewLimit) {
      summary.entries.push_back({entry.path, entry.size});
    }
  }
  summary.truncated = summary.file_count > kPreviewLimit;
  return summary;
}

Result<ArchiveSummary, std::string> summarize_archive(const std::string& path,
                                                      const std::optional<std::string>& password) {
  auto seven_zip = archive::locate_seven_zip();
  if (!seven_zip.ok()) return err(archive::archive_error_text(seven_zip.error()));
  const auto archive_path = platform::path_from_utf8(path);
  auto listing = archive::list_archive(seven_zip.value(), archive_path, password);
  if (!listing.ok()) {
    // A wrong or missing password is reported as a locked summary instead of an error.
    if (listing.error().kind == archive::ArchiveErrorKind::BadPassword) return locked_summary();
    return err(archive::archive_error_text(listing.error()));
  }
  // A failed histogram only leaves the extension rows empty; the summary is still returned.
  auto extensions = archive::extension_histogram(seven_zip.value(), archive_path, password);
  return summary_of(listing.value()->entries, extensions.ok()
                                                  ? std::move(extensions).value()
                                                  : std::vector<archive::ExtensionCount>{});
}

std::size_t processor_cap(unsigned reported_processors) {
  // For example, 16 reported processors give 8, 2 give 2, and 0 gives 4.
  if (reported_processors == 0) return 4;
  return std::min<std::size_t>(reported_processors, 8);
}

std::size_t processor_cap() {
  return processor_cap(platform::available_processors().value_or(0));
}

std::size_t inspection_worker_count(std::size_t paths, std::size_t cap) {
  return std::min(std::max<std::size_t>(paths, 1), cap);
}

void inspection_worker(const host::AppHandle& app, PassShared& shared) {
  while (is_current(shared)) {
    auto path = take_path(shared);
    if (!path) return;
    InspectResult result{shared.pass, *path, std::nullopt, std::nullopt};
    auto summary = summarize_archive(*path, password_for(shared, *path));
    if (summary.ok()) {
      result.result = std::move(summary).value();
    } else {
      result.error = std::move(summary).error();
    }
    if (!is_current(shared)) return;  // a newer pass or a cancel: drop the result
    // Only results that are actually sent are counted, so completed matches the events the page
    // received. A poisoned counter skips the count, but the result is still sent.
    if (auto completed = shared.completed.lock()) ++**completed;
    (void)app->emit("inspect://result", inspect_result_json(result));
  }
}

void coordinate_inspection(PassJob job) {
  PassShared shared;
  // The queue is filled before any worker starts, so a worker that finds it empty knows the pass
  // has no work left.
  if (auto queue = shared.queue.lock()) (*queue)->assign(job.paths.begin(), job.paths.end());
  shared.passwords = std::move(job.passwords);
  shared.inspect_pass = job.inspect_pass;
  shared.pass = job.pass;

  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < job.workers; ++i) {
    try {
      // The references to shared and job.app stay valid because every started thread is joined
      // below, before the function returns.
      workers.emplace_back([&app = job.app, &shared] {
        try {
          inspection_worker(app, shared);
        } catch (...) {
          // The worker ended abnormally: its archive gets no result, the pass goes on.
        }
      });
    } catch (const std::system_error&) {
      break;  // no more threads: the workers already started share the queue
    }
  }
  for (auto& worker : workers)
    worker.join();

  // cancelled is true when the pass number changed after start, either through cancel_inspect or
  // through a newer pass. total is the number of paths requested, and completed may be lower.
  InspectDone done{job.pass, job.total, 0, job.inspect_pass->load() != job.pass};
  if (auto completed = shared.completed.lock()) done.completed = **completed;
  (void)job.app->emit("inspect://done", inspect_done_json(done));
}

}  // namespace quarvelin::desktop
