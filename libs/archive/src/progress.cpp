// Following 7-Zip's progress output: its lines, the run's fractions and the output follower.
#include "quarvelin/archive/progress.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "ascii.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

// Returns an empty view for text made only of blanks and tabs. Other white space, such as a
// carriage return, is kept at either end.
std::string_view trim_blanks_and_tabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// White space as Unicode defines it, for text known to be ASCII.
bool is_blank_ascii(std::string_view text) {
  // Counts space and the characters from tab through carriage return (9 to 13) as blank. Empty
  // text counts as blank.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::chrono::steady_clock::time_point steady_now() {
  return std::chrono::steady_clock::now();
}

// After trimming, "- name" gives an Entry, and leading digits followed at once by '%' give a
// Percent. Anything else is None. For "  42% 3 - foo" the digits "42" end at '%', so the result is
// Percent 42 and the rest of the line is ignored.
ProgressLine parse_progress_line(std::string_view line) {
  const std::string_view text = trim_blanks_and_tabs(line);
  if (text.size() >= 2 && text[0] == '-' && text[1] == ' ') {
    const std::string_view name = text.substr(2);
    if (name.empty()) return {};
    return {ProgressLine::Kind::Entry, name, 0};
  }
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  // At least one digit and a '%' right after them are needed: "%" alone and "12" alone are None.
  if (digits == 0 || digits == text.size() || text[digits] != '%') return {};
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
  // A run of digits too large for 32 bits, such as "99999999999%", makes from_chars fail, so the
  // line is None rather than 100.
  if (ec != std::errc() || end != text.data() + digits) return {};
  return {ProgressLine::Kind::Percent, {}, std::min<std::uint32_t>(value, 100)};
}

// Share of the whole run at archive boundary n of total: 2 of 5 gives 0.4.
float boundary_fraction(std::uint64_t n, std::uint64_t total) {
  return static_cast<float>(n) / static_cast<float>(total);
}

// Each file weighs as much as 65536 bytes, so the share within archive `index` is (done files ×
// 65536 + percent of bytes) / (files × 65536 + bytes). The result is then offset by index and
// divided by total. Example: files 2, bytes 131072, seen 2, percent 50, index 0, total 1 give done
// 1 and share (65536 + 65536) / 262144 = 0.5.
float run_fraction(std::uint64_t index, std::uint64_t total, std::uint64_t files,
                   std::uint64_t bytes, std::uint64_t seen_files, std::uint32_t percent) {
  constexpr std::uint64_t kFileWeight = 65536;
  // From 2^48 files on, files × 65536 would pass 64 bits, so the weight saturates instead.
  const std::uint64_t weight = files >= (std::uint64_t{1} << 48)
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : files * kFileWeight;
  const double den = static_cast<double>(weight) + static_cast<double>(bytes);
  float x = static_cast<float>(index);
  if (den > 0) {
    const std::uint64_t k = std::min(files, seen_files);
    // The entry named last is the one in progress, so it is not counted as done.
    const std::uint64_t done = k == 0 ? 0 : k - 1;
    const double share = (static_cast<double>(done) * static_cast<double>(kFileWeight) +
                          (static_cast<double>(percent) / 100.0) * static_cast<double>(bytes)) /
                         den;
    // The share is capped at 1 so one archive never reaches into the next archive's slice.
    x = static_cast<float>(std::min(1.0, share)) + static_cast<float>(index);
  }
  return std::clamp(x / static_cast<float>(total), 0.0f, 1.0f);
}

OutputFollower::OutputFollower(TargetContext context, ProgressCallback report, MonotonicClock clock)
    : context_(std::move(context)), report_(std::move(report)), clock_(std::move(clock)) {
  line_.reserve(kLineCap);
}

// Splits at '\n', '\r' or '\b', so each of 7-Zip's in-place updates ends a line. A piece with no
// terminator stays in line_ for the next feed. "\r\n" yields an empty line, which end_line drops.
void OutputFollower::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto end = std::find_if(bytes.begin(), bytes.end(),
                                  [](char c) { return c == '\n' || c == '\r' || c == '\b'; });
    const std::size_t length = static_cast<std::size_t>(end - bytes.begin());
    // Bytes beyond the cap are dropped up to the line's end.
    const std::size_t room = kLineCap - line_.size();
    line_.append(bytes.data(), std::min(length, room));
    if (end == bytes.end()) return;
    end_line();
    // Drops the piece together with its terminator.
    bytes.remove_prefix(length + 1);
  }
}

// Handles a last line left without a terminator. Unlike end_line it neither counts entries nor
// reports: only text that is not a progress line reaches the tail.
void OutputFollower::finish() {
  if (line_.empty()) return;
  const std::string text = platform::utf8_lossy(line_);
  line_.clear();
  if (platform::is_blank_unicode(text)) return;
  if (parse_progress_line(text).kind == ProgressLine::Kind::None) add_to_tail(text);
}

// Oldest line first, joined by '\n', with no trailing newline.
std::string OutputFollower::tail_text() const {
  std::string text;
  for (const auto& line : tail_) {
    if (&line != &tail_.front()) text += '\n';
    text += line;
  }
  return text;
}

void OutputFollower::end_line() {
  if (line_.empty()) return;
  // 7-Zip's lines are mostly ASCII: valid and blank-tested without decoding.
  std::string decoded;
  std::string_view text = line_;
  const bool ascii = is_ascii(text);
  // Valid non-ASCII UTF-8 is used as is; only invalid bytes are replaced, through a lossy copy.
  if (!ascii && !platform::is_valid_utf8(text)) {
    decoded = platform::utf8_lossy(text);
    text = decoded;
  }
  if (ascii ? !is_blank_ascii(text) : !platform::is_blank_unicode(text)) {
    const ProgressLine parsed = parse_progress_line(text);
    switch (parsed.kind) {
      case ProgressLine::Kind::Entry:
        // The same name seen again neither counts nor reports.
        if (current_entry_ != parsed.entry) {
          // A name ending in a slash or backslash is a folder and is not counted as a file for the
          // fraction.
          if (!parsed.entry.ends_with('/') && !parsed.entry.ends_with('\\')) ++seen_files_;
          if (current_entry_) {
            current_entry_->assign(parsed.entry);  // reuses its buffer
          } else {
            current_entry_.emplace(parsed.entry);
          }
          // When a set was given through collect_entries, each newly named entry is added to it.
          if (announced_ != nullptr) announced_->emplace(parsed.entry);
          maybe_report();
        }
        break;
      case ProgressLine::Kind::Percent:
        // Only a rise reports, so repeated or lower percents are ignored.
        if (parsed.percent > last_percent_) {
          last_percent_ = parsed.percent;
          maybe_report();
        }
        break;
      case ProgressLine::Kind::None:
        add_to_tail(text);
        break;
    }
  }
  line_.clear();
}

void OutputFollower::add_to_tail(std::string_view text) {
  tail_.emplace_back(platform::trim_unicode_end(text));
  // Keeps at most kTailLines lines by dropping the oldest; each line has its trailing white space
  // trimmed.
  if (tail_.size() > kTailLines) tail_.pop_front();
}

// Thins reports. While the percent is unchanged since the last report, another goes out only after
// kThinning has passed. The first report and any report with a changed percent always go out.
void OutputFollower::maybe_report() {
  const auto now = clock_();
  if (reported_ && last_percent_ == reported_percent_) {
    // A clock reading earlier than the last report counts as no time elapsed.
    const auto elapsed = now > reported_at_ ? now - reported_at_ : decltype(now - now){};
    if (elapsed < kThinning) return;
  }
  ExtractProgress progress;
  progress.archive_index = context_.archive_index;
  progress.archives_total = context_.archives_total;
  progress.current_archive = context_.archive_text;
  progress.current_entry = current_entry_;
  progress.fraction = run_fraction(context_.archive_index, context_.archives_total, context_.files,
                                   context_.bytes, seen_files_, last_percent_);
  report_(std::move(progress));
  reported_ = true;
  reported_percent_ = last_percent_;
  reported_at_ = now;
}

}  // namespace quarvelin::archive
