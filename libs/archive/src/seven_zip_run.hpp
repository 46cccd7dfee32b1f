// One run of 7-Zip's extract command, from its start to its exit, and what its end means.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>

#include "live_runs.hpp"
#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/progress.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// How a 7-Zip run ended.
struct SevenZipEnd {
  platform::ExitStatus status;
  std::string errors;  // its standard error
  std::string tail;    // the last lines of its other output
};

// Starts the command and follows its output (reports go to `report`), and with `announced`
// collects the entry names 7-Zip announced. While it runs, quitting can end it through `run`.
Result<SevenZipEnd, ArchiveError> run_seven_zip(
    const platform::Command& command, TargetContext context, const ProgressCallback& report,
    const MonotonicClock& clock, std::unordered_set<std::string>* announced, LiveRun& run);

// 7-Zip's verdict: its exit status, its standard error and its other output. A 7-Zip that
// was given no password and asked for one (its prompt is in the other output) stopped for
// want of it.
Result<void, ArchiveError> classify_exit(const SevenZipEnd& end, bool password_given);

// For tests: called with the path of the staging folder's output once 7-Zip has exited, before
// anything is placed.
void set_exited_seam(std::function<void(const std::filesystem::path&)> seam);
void call_exited_seam(const std::filesystem::path& output);

// Whether 7-Zip ended the run itself, with its own verdict on what it wrote (0, 1 or 2). A
// signal, a stop at a password prompt (255), a command-line error (7) or running out of
// memory (8) leave output that may be cut off anywhere.
bool ended_by_itself(const platform::ExitStatus& status);

}  // namespace quarvelin::archive
