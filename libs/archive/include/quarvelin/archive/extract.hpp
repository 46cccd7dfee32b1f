// The extraction run: each archive of a plan through 7-Zip's extract command, with the
// extension filter, progress reports from 7-Zip's output, failure classification and name
// repair after a clean exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/filter.hpp"
#include "quarvelin/archive/include_list.hpp"
#include "quarvelin/archive/progress.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// Runs every target of the plan in order and returns the run's summary; never fails as a
// whole. Reports go to `report` on the calling thread, never after the return. A target whose
// archive was listed moments before (the same file, unchanged, the same 7-Zip and password)
// takes that listing from the cache instead of listing it again.
//
// Where 7-Zip writes: for each target, into a fresh staging folder that the run makes inside
// the destination (see staging.hpp), so that nothing in the destination is touched while
// 7-Zip runs. Under skip, 7-Zip is not asked for the files whose names the destination
// holds already, and is not started at all when that leaves nothing. Once 7-Zip has exited,
// every entry it wrote ends in exactly one of three ways:
// - placed whole, by the conflict policy, its name repaired where Windows cannot hold it;
// - placed as damaged where its name is free, and named: a file 7-Zip said is damaged, or
//   one whose size is not its listed size (a full disk, an error that names no file);
// - not placed, and named with why: a file 7-Zip failed for a password or another fault, a
//   damaged file whose name is taken, an entry whose move the system refused (its text), a
//   name that cannot be repaired, a folder that under skip meets a file or a link.
// The report keeps 7-Zip's own verdict beside placing's, so a target never succeeds with a
// file missing. A link whose target 7-Zip rooted in the staging folder leads to the same
// place in the destination.
//
// What a failed run leaves: nothing of a wrong password (the destination as it was, a
// destination folder the run made removed again while empty); of entries under another
// password, the files the given one opened; of a damaged archive or a full disk, what came
// out whole and, where their names are free, the damaged files; of a run that 7-Zip did not
// end itself (killed, stopped at a password prompt), nothing. Quitting ends 7-Zip and stops
// placing between entries: what was placed stays, whole, and nothing else is. The staging
// folder goes at the end of every target (a removal that fails is in the report), and one
// left by a process that was killed goes the next time a run uses that destination. A
// filtered target fails, after extracting what it can, when some chosen files could not be
// named to 7-Zip or were not written by this run; the reason names them.
ExtractSummary extract_plan(const std::filesystem::path& seven_zip, const ExtractPlan& plan,
                            const ProgressCallback& report,
                            const MonotonicClock& clock = steady_now);

// The Windows extended-length form: "\\?\" before the path, "\\?\UNC\" for a network path, and
// a path that has the prefix already unchanged.
std::filesystem::path extended_length_path(const std::filesystem::path& path);

// How a filter's selection reaches 7-Zip: the include-list file, and names given as
// arguments ("-i!NAME"), which 7-Zip takes byte for byte.
struct IncludeSwitches {
  std::optional<std::filesystem::path> list_file;
  std::vector<std::string> names;
};

// Where 7-Zip writes: a folder's path and, on POSIX, its open handle, in which 7-Zip then
// starts, so that nothing done to the path meanwhile can send it elsewhere.
struct OutputFolder {
  std::filesystem::path path;
  std::optional<std::intptr_t> handle;
};

// The extract command for one target: "x -y -o... -bsp1 -bb1 -ao? -sccUTF-8 -spd ARCHIVE",
// then under a filter "-scsUTF-8 -i@LIST" and "-i!NAME" for each name that travels as an
// argument, and with an exclude list "-scsUTF-8 -xr-@LIST" (the names of that list alone,
// never what is below them). The console is UTF-8 on every system, and no path is read as a
// wildcard pattern. On Windows the output folder goes to "-o" in the extended-length form.
// Elsewhere, where a
// "*" in "-o" would stand for the archive's name, 7-Zip runs in the output folder with "-o."
// and every other path made absolute. 7-Zip runs in a process group of its own, which a kill
// ends whole. A password travels as one line on standard input, never on the command line;
// without one, standard input is the null device.
platform::Command extract_command(const std::filesystem::path& seven_zip,
                                  const ArchiveTarget& target, ConflictPolicy conflict,
                                  const std::optional<IncludeSwitches>& include, bool windows,
                                  const OutputFolder& output,
                                  const std::optional<std::filesystem::path>& exclude_list = {});

// Starts the command, with up to three attempts (see retry.hpp); the last error otherwise.
Result<platform::Child, platform::IoError> spawn_with_retry(const platform::Command& command);

// Reads a child's standard error to its end (a read failure ends it; what was read counts),
// closes the pipe and gives the text, invalid UTF-8 replaced.
std::string drain_stderr(platform::ReadPipe pipe);

}  // namespace quarvelin::archive
