// The extraction run: each archive of a plan through 7-Zip's extract command, with the
// extension filter, progress reports from 7-Zip's output, failure classification and name
// repair after a clean exit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// A monotonic clock; injectable so that the thinning of reports can be tested without waiting.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point steady_now();

// Runs every target of the plan in order and returns the run's summary; never fails as a
// whole. Reports go to `report` on the calling thread, never after the return. A target whose
// archive was listed moments before (the same file, unchanged, the same 7-Zip and password)
// takes that listing from the cache instead of listing it again; 7-Zip still gets the
// password and checks it. A filtered target fails, after extracting what it can, when some
// chosen files could not be named to 7-Zip; the reason names them.
ExtractSummary extract_plan(const std::filesystem::path& seven_zip, const ExtractPlan& plan,
                            const ProgressCallback& report,
                            const MonotonicClock& clock = steady_now);

// One line of 7-Zip's progress output: an entry it announces ("- NAME"), a percentage
// ("45%..."), or anything else (None).
struct ProgressLine {
  enum class Kind : std::uint8_t { None, Entry, Percent };
  Kind kind = Kind::None;
  std::string_view entry;     // Entry: a part of the given line
  std::uint32_t percent = 0;  // Percent: 0 to 100
  friend bool operator==(const ProgressLine&, const ProgressLine&) = default;
};
ProgressLine parse_progress_line(std::string_view line);

// An extension of the plan's filter in its compared form: trimmed, leading dots removed, ASCII
// letters in lower case.
std::string normalize_extension(std::string_view text);
// The plan's extensions in their compared form: keeps a name whose extension, ASCII case
// folded, is among them.
class ExtensionFilter {
 public:
  explicit ExtensionFilter(const std::vector<std::string>& extensions);
  bool keeps(std::string_view name) const;

 private:
  std::unordered_set<std::string> wanted_;
};
// The names whose extension (ASCII case folded) is among the normalized extensions, in order.
std::vector<std::string> select_by_extension(const std::vector<std::string>& names,
                                             const std::vector<std::string>& extensions);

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

// The include-list line that names exactly this entry: the name itself, or, when 7-Zip's
// list-file reader would alter it (it trims blanks and tabs, drops a byte-order mark at the
// file's start and takes off surrounding double quotes), the name in double quotes, which
// the reader takes off again and leaves the rest as it is.
std::string include_list_line(std::string_view name);

// The include-list file's content: each line as UTF-8 followed by a line feed.
std::string include_list_content(const std::vector<std::string>& lines);

// The filter's include-list file: created new ("quarvelin-select-XXXXXX.txt", readable by its
// owner only) in a folder, written and closed; deleted when the object goes away.
class IncludeList {
 public:
  static Result<IncludeList, platform::IoError> create(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& lines);
  IncludeList(IncludeList&& other) noexcept;
  IncludeList& operator=(IncludeList&&) = delete;
  IncludeList(const IncludeList&) = delete;
  IncludeList& operator=(const IncludeList&) = delete;
  ~IncludeList();
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit IncludeList(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Starts the command, with up to three attempts (see retry.hpp); the last error otherwise.
Result<platform::Child, platform::IoError> spawn_with_retry(const platform::Command& command);

// Reads a child's standard error to its end (a read failure ends it; what was read counts),
// closes the pipe and gives the text, invalid UTF-8 replaced.
std::string drain_stderr(platform::ReadPipe pipe);

// The run's progress at a target's start (index) or end (index + 1): n / total.
float boundary_fraction(std::uint64_t n, std::uint64_t total);
// The run's progress during target `index` of `total`: each of its `files` weighs 65,536
// units, each of its `bytes` one; the files before the one in progress count as done, and
// `percent` of the bytes.
float run_fraction(std::uint64_t index, std::uint64_t total, std::uint64_t files,
                   std::uint64_t bytes, std::uint64_t seen_files, std::uint32_t percent);

// What a report during a target's 7-Zip run is made of besides the follower's state.
struct TargetContext {
  std::uint64_t archive_index = 0;
  std::uint64_t archives_total = 1;
  std::string archive_text;
  std::uint64_t files = 0;  // T: the files to extract
  std::uint64_t bytes = 0;  // B: their sizes
};

// Follows 7-Zip's standard output byte by byte: a carriage return, line feed or backspace ends
// a line; entry and percent lines update the state and may send a report, other lines go to
// the output tail. Reports for a new entry without a higher percent are thinned to one per
// 120 ms.
class OutputFollower {
 public:
  static constexpr std::size_t kLineCap = 4096;
  static constexpr std::size_t kTailLines = 40;
  static constexpr std::chrono::milliseconds kThinning{120};

  OutputFollower(TargetContext context, ProgressCallback report, MonotonicClock clock = steady_now);
  void feed(std::string_view bytes);
  // The end of the output: a last unended line that is neither entry nor percent joins the tail.
  void finish();

  // The tail lines, oldest first, joined with line feeds.
  std::string tail_text() const;
  const std::deque<std::string>& tail() const noexcept { return tail_; }
  const std::optional<std::string>& current_entry() const noexcept { return current_entry_; }
  std::uint32_t last_percent() const noexcept { return last_percent_; }
  std::uint64_t seen_files() const noexcept { return seen_files_; }

 private:
  void end_line();
  void add_to_tail(std::string_view text);
  void maybe_report();

  TargetContext context_;
  ProgressCallback report_;
  MonotonicClock clock_;
  std::string line_;
  std::optional<std::string> current_entry_;
  std::uint32_t last_percent_ = 0;
  std::uint64_t seen_files_ = 0;
  bool reported_ = false;
  std::uint32_t reported_percent_ = 0;
  std::chrono::steady_clock::time_point reported_at_{};
  std::deque<std::string> tail_;
};

}  // namespace quarvelin::archive
