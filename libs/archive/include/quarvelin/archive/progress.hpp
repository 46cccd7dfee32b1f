// Following 7-Zip's progress output: its entry and percent lines, the run's fractions, and the
// follower that turns the output into progress reports and keeps a tail of its other lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quarvelin/archive/records.hpp"

namespace quarvelin::archive {

// A monotonic clock; injectable so that the thinning of reports can be tested without waiting.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point steady_now();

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
  // From now on, every entry name 7-Zip announces is also added to the set.
  void collect_entries(std::unordered_set<std::string>* into) noexcept { announced_ = into; }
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
  std::unordered_set<std::string>* announced_ = nullptr;
};

}  // namespace quarvelin::archive
