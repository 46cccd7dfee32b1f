// The register of the extractions in progress in this process, which quitting ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/platform/process.hpp"

namespace quarvelin::archive {

// The failure of a target that quitting ends or keeps from starting.
inline constexpr std::string_view kQuittingText = "the program is quitting";

// Whether quitting has begun: no target starts any more, and a run in progress stops at its
// next entry.
bool extractions_stopping();

// One run in the register while the object lives, under the name of its staging folder.
class LiveRun {
 public:
  // None when quitting has begun.
  static std::optional<LiveRun> start(std::string name);
  LiveRun(LiveRun&& other) noexcept;
  LiveRun& operator=(LiveRun&&) = delete;
  ~LiveRun();

  // While attached, quitting kills the child's whole group; false when quitting has begun
  // (the child is then killed at once). Detach before the child is waited for, so that no
  // kill can reach a process id that the system has handed on.
  bool attach(platform::Child& child);
  void detach();

 private:
  explicit LiveRun(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace quarvelin::archive
