/*
 * Creates, removes and clears away the staging folders of extraction runs. `create` picks a name
 * from the process id and a random part, registers it as a LiveRun, makes the folder, then takes
 * its lock, writes the marker and makes the output folder. The resulting Staging owns the root and
 * output handles and the run until `remove` or the destructor deletes everything.
 * `remove_stale_beside` scans the destination for other staging names, and removes only those that
 * pass the ownership, marker and lock checks, through the same `remove_staging`.
 */
#include "staging.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "quarvelin/archive/retry.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"
#include "random_name.hpp"

namespace quarvelin::archive {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".quarvelin-staging-";
// The marker is a file that only the engine writes, beside the folder 7-Zip writes into, where
// nothing an archive holds can reach.
const fs::path kMarkerName = platform::path_from_utf8(kStagingMarkerName);
constexpr std::string_view kMarkerText = kStagingMarkerText;
const fs::path kOutputName = platform::path_from_utf8(kStagingOutputName);

// Removes a staging folder whose lock `root` holds: what 7-Zip wrote, then the marker, so
// that nobody takes what is left for a stale folder once the lock goes, then the folder.
Result<void, platform::IoError> remove_staging(const platform::Folder& destination,
                                               const fs::path& name,
                                               std::optional<platform::Folder>& root) {
  // Any failure returns early with `root` still open and locked. Only the last step runs after the
  // lock and handle are released by `reset`.
  if (auto removed = root->remove_tree(kOutputName); !removed) return removed;
  if (auto removed = root->remove_tree(kMarkerName); !removed) return removed;
  root.reset();
  return destination.remove_tree(name);
}

}  // namespace

// The name is the prefix, a non-empty run of digits, a dash, and exactly kRandomNameLength
// characters from kRandomNameAlphabet. ".quarvelin-staging-notes.txt" fails, because no dash
// follows the prefix.
bool is_staging_name(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  // `name.size() - dash - 1` is the length of the part after the first dash, and `dash == 0`
  // rejects an empty id.
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != kRandomNameLength) {
    return false;
  }
  const std::string_view id = name.substr(0, dash);
  const std::string_view random = name.substr(dash + 1);
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::all_of(random.begin(), random.end(),
                     [](char c) { return kRandomNameAlphabet.find(c) != std::string_view::npos; });
}

Staging::Staging(const platform::Folder& destination, std::string name, platform::Folder root,
                 platform::Folder output, LiveRun run)
    : destination_(&destination),
      name_(std::move(name)),
      root_(std::move(root)),
      output_(std::move(output)),
      run_(std::move(run)) {}

// The moved-from object is emptied, so its destructor's `remove` finds no name and no root and
// does nothing.
Staging::Staging(Staging&& other) noexcept
    : destination_(other.destination_),
      name_(std::move(other.name_)),
      root_(std::move(other.root_)),
      output_(std::move(other.output_)),
      run_(std::move(other.run_)) {
  other.name_.clear();
  other.root_.reset();
  other.output_.reset();
  other.run_.reset();
}

Staging::~Staging() {
  (void)remove();
}

// This object's handle on the output folder is closed first, before the tree under it is removed.
Result<void, platform::IoError> Staging::remove() {
  if (name_.empty() || !root_) return {};
  output_.reset();
  return remove_staging(*destination_, platform::path_from_utf8(name_), root_);
}

Result<Staging, ArchiveError> Staging::create(const platform::Folder& destination) {
  const std::string own =
      std::string(kPrefix) + std::to_string(platform::current_process_id()) + "-";
  // A name that already exists tries another, up to 100 attempts. Each failed attempt's LiveRun
  // ends with the iteration and leaves the register.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = own + random_name_part();
    auto run = LiveRun::start(name);
    // LiveRun::start fails only once quitting has begun, and then nothing is made.
    if (!run) return err(ArchiveError::other(std::string(kQuittingText)));
    const auto path = platform::path_from_utf8(name);
    auto made = destination.make_folder(path, true);
    if (!made) {
      if (platform::is_already_exists(made.error())) continue;
      return err(ArchiveError::io(made.error()));
    }
    // The lock first, then the marker: a folder with the marker is always one whose lock was
    // taken. Where the system offers no lock, the folder is never taken for a stale one.
    auto prepare =
        [&]() -> Result<std::pair<platform::Folder, platform::Folder>, platform::IoError> {
      auto root = destination.open_folder(path);
      if (!root) return err(root.error());
      (void)root->try_lock();
      if (auto marked = root->write_new_file(kMarkerName, kMarkerText); !marked) {
        return err(marked.error());
      }
      if (auto out = root->make_folder(kOutputName, false); !out) return err(out.error());
      auto output = root->open_folder(kOutputName);
      if (!output) return err(output.error());
      return std::pair(std::move(root).value(), std::move(output).value());
    };
    auto prepared = prepare();
    // A half-prepared folder is removed, ignoring failure, before the error is reported as Io.
    if (!prepared) {
      (void)destination.remove_tree(path);
      return err(ArchiveError::io(prepared.error()));
    }
    return Staging(destination, std::move(name), std::move(prepared->first),
                   std::move(prepared->second), std::move(*run));
  }
  return err(
      ArchiveError::io(platform::IoError::with_message("no free name for a staging folder")));
}

void Staging::remove_stale_beside() const {
  const platform::Folder& destination = *destination_;
  std::vector<fs::path> candidates;
  {
    // Candidate names are gathered first and the reader is closed before anything is removed. A
    // listing that cannot be read, or fails partway, ends the scan with what was gathered.
    auto reader = destination.list();
    if (!reader) return;
    for (auto next = reader->next(); next && *next; next = reader->next()) {
      const auto& entry = **next;
      if (entry.kind != platform::EntryKind::folder) continue;
      const std::string name = platform::path_to_utf8(entry.name);
      // This run's own folder is excluded by name.
      if (name != name_ && is_staging_name(name)) candidates.push_back(entry.name);
    }
  }
  for (const auto& name : candidates) {
    auto own = destination.is_own_private_folder(name);
    if (!own || !*own) continue;
    auto root = destination.open_folder(name);
    if (!root) continue;
    // At most one byte beyond the marker text is read, so a longer file never compares equal, and
    // only the exact text passes.
    auto marker = root->read_file(kMarkerName, kMarkerText.size() + 1);
    if (!marker || *marker != kMarkerText) continue;
    auto locked = root->try_lock();
    if (!locked || !*locked) continue;
    // The lock taken here is held in `held` until `remove_staging` releases it before its last
    // removal.
    std::optional<platform::Folder> held(std::move(root).value());
    (void)remove_staging(destination, name, held);
  }
}

}  // namespace quarvelin::archive
