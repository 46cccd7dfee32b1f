// The extraction run: each archive of a plan through 7-Zip's extract command, with the
// extension filter, progress reports from 7-Zip's output, failure classification and name
// repair after a clean exit.
#pragma once

#include <filesystem>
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
// takes that listing from the cache instead of listing it again; 7-Zip still gets the
// password and checks it. When files to extract are encrypted, the password is first tested
// on the smallest of them, which writes nothing, and a wrong one fails the target before the
// destination is touched; a run that still meets a wrong password (entries under another
// one) removes what it made, never what was there before. A filtered target fails, after
// extracting what it can, when some chosen files could not be named to 7-Zip or are not in
// the destination afterwards; the reason names them.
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

// The extract command for one target: "x -y -o... -bsp1 -bb1 -ao? -sccUTF-8 -spd ARCHIVE",
// then under a filter "-scsUTF-8 -i@LIST" and "-i!NAME" for each name that travels as an
// argument. The console is UTF-8 on every system, and no path is read as a wildcard pattern.
// On Windows the destination goes to "-o" in the extended-length form. Elsewhere, where a
// "*" in "-o" would stand for the archive's name, 7-Zip runs in the destination with "-o."
// and every other path made absolute. A password travels as one line on standard input,
// never on the command line; without one, standard input is the null device.
platform::Command extract_command(const std::filesystem::path& seven_zip,
                                  const ArchiveTarget& target, ConflictPolicy conflict,
                                  const std::optional<IncludeSwitches>& include, bool windows);

// The command that checks the target's password on one entry and writes nothing:
// "t -y -sccUTF-8 -spd ARCHIVE -i!ENTRY", the password on standard input as for extraction.
platform::Command test_command(const std::filesystem::path& seven_zip, const ArchiveTarget& target,
                               std::string_view entry);

// Starts the command, with up to three attempts (see retry.hpp); the last error otherwise.
Result<platform::Child, platform::IoError> spawn_with_retry(const platform::Command& command);

// Reads a child's standard error to its end (a read failure ends it; what was read counts),
// closes the pipe and gives the text, invalid UTF-8 replaced.
std::string drain_stderr(platform::ReadPipe pipe);

}  // namespace quarvelin::archive
