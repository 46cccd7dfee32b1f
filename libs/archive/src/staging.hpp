// The private folder that one 7-Zip run writes into, inside the destination.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "live_runs.hpp"
#include "quarvelin/archive/error.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// A fresh folder in the destination (".quarvelin-staging-PID-XXXXXX", hidden), on the
// destination's own volume, so that what 7-Zip writes there moves into place by renames. It
// is for this user alone: on POSIX mode 0700; on Windows owned by the user's account with a
// protected list of rights that grants the user alone, inherited by all inside it. It holds
// the engine's marker file and the folder 7-Zip writes into, and the run holds its lock for
// its whole life (see Folder::try_lock). On Windows every handle open on it, and its lock,
// keep it from being removed, so it goes only once the run's own handles on it are closed.
//
// A staging folder is stale, and removed by the next run into that destination, only when it
// is this user's own private folder, holds the marker and its lock can be taken: a run in
// progress anywhere (another process, another machine on a shared folder) holds its lock,
// and a folder the user made under such a name has no marker. Nothing else is ever removed.
class Staging {
 public:
  // Fails with Io, or with Other when the program is quitting.
  static Result<Staging, ArchiveError> create(const platform::Folder& destination);
  Staging(Staging&&) noexcept;
  Staging& operator=(Staging&&) = delete;
  ~Staging();

  // The folder 7-Zip writes into.
  const platform::Folder& output() const { return *output_; }
  // The run's place in the register of runs that quitting ends.
  LiveRun& run() { return *run_; }

  // Removes the staging folder with whatever it still holds; the failure that kept it.
  Result<void, platform::IoError> remove();

  // Removes the stale staging folders beside this one (see above); failures leave them.
  void remove_stale_beside() const;

 private:
  Staging(const platform::Folder& destination, std::string name, platform::Folder root,
          platform::Folder output, LiveRun run);
  const platform::Folder* destination_;
  std::string name_;
  std::optional<platform::Folder> root_;
  std::optional<platform::Folder> output_;
  std::optional<LiveRun> run_;
};

// What a staging folder holds: the engine's marker file (with its one line of text) and the
// folder 7-Zip writes into.
inline constexpr std::string_view kStagingMarkerName = "quarvelin-staging";
inline constexpr std::string_view kStagingMarkerText = "Quarvelin extraction in progress\n";
inline constexpr std::string_view kStagingOutputName = "out";

// Whether the name is one a staging folder is given.
bool is_staging_name(std::string_view name);

}  // namespace quarvelin::archive
