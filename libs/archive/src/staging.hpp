// The private folder that one 7-Zip run writes into, inside the destination, and the register
// of the runs in progress that quitting ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// The failure of a target that quitting ends or keeps from starting.
inline constexpr std::string_view kQuittingText = "the program is quitting";

// A fresh folder in the destination, hidden (its name begins with "."), for this user alone
// and on the destination's own volume, so that what 7-Zip writes there moves into place by
// renames. It is removed, with whatever it still holds, when the object goes.
class Staging {
 public:
  // Fails with Io, or with Other when the program is quitting.
  static Result<Staging, ArchiveError> create(const platform::Folder& destination);
  Staging(Staging&&) noexcept;
  Staging& operator=(Staging&&) = delete;
  ~Staging();

  const platform::Folder& folder() const { return *folder_; }

  // While attached, quitting kills the child; false when quitting has begun (the child is
  // then killed at once). Detach before the child is waited for, so that no kill can reach a
  // process id that the system has handed on.
  bool attach(platform::Child& child);
  void detach();

  // Removes what extractions of processes that have ended left beside this one: staging
  // folders made like it, by the same user, whose process is gone. Failures are ignored.
  void remove_stale_beside() const;

 private:
  Staging(const platform::Folder& destination, std::string name, platform::Folder folder);
  const platform::Folder* destination_;
  std::string name_;
  std::optional<platform::Folder> folder_;
};

// Whether the name is one a staging folder is given.
bool is_staging_name(std::string_view name);

// Whether quitting has begun: no target starts any more.
bool extractions_stopping();

}  // namespace quarvelin::archive
