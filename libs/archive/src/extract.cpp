// The extraction run: 7-Zip's extract command for each target of a plan.
#include "quarvelin/archive/extract.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "quarvelin/archive/heal.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

constexpr std::size_t kReadChunk = 8192;

ExtractProgress boundary_report(const TargetContext& context, std::uint64_t n) {
  ExtractProgress progress;
  progress.archive_index = context.archive_index;
  progress.archives_total = context.archives_total;
  progress.current_archive = context.archive_text;
  progress.fraction = boundary_fraction(n, context.archives_total);
  return progress;
}

ArchiveError io(const platform::IoError& error) {
  return ArchiveError::io(error);
}

// Arguments are bytes on POSIX: names that are not valid UTF-8 can travel as "-i!NAME", up to
// this many bytes in all.
constexpr std::size_t kArgumentBudget = 256 * 1024;
constexpr std::size_t kNamesInReport = 5;

struct Selection {
  bool filtered = false;
  std::uint64_t selected = 0;               // under a filter: the files it chose
  std::vector<std::string> list_lines;      // the include list
  std::vector<std::string> argument_names;  // names given as "-i!NAME"
  std::vector<std::string> unreachable;     // chosen, but 7-Zip cannot be given their names
  std::uint64_t files = 0;                  // T: the files 7-Zip is asked for
  std::uint64_t bytes = 0;                  // B: their sizes
};

// The bytes 7-Zip printed for each entry, where they are not the entry's path.
class RawPaths {
 public:
  explicit RawPaths(const Listing& listing) : raw_(listing.raw_paths) {}
  const std::string* at(std::size_t index) {
    while (next_ < raw_.size() && raw_[next_].first < index)
      ++next_;
    return next_ < raw_.size() && raw_[next_].first == index ? &raw_[next_].second : nullptr;
  }

 private:
  const std::vector<std::pair<std::size_t, std::string>>& raw_;
  std::size_t next_ = 0;
};

Selection select_files(const Listing& listing,
                       const std::optional<std::vector<std::string>>& extensions,
                       bool byte_arguments) {
  Selection selection;
  if (!extensions) {
    for (const auto& entry : listing.entries) {
      if (entry.is_folder) continue;
      ++selection.files;
      selection.bytes += entry.size;
    }
    return selection;
  }
  selection.filtered = true;
  const ExtensionFilter filter(*extensions);
  RawPaths raw_paths(listing);
  std::unordered_set<std::string_view> given;
  std::size_t argument_bytes = 0;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ArchiveEntry& entry = listing.entries[i];
    // Names with a line break are never extracted under a filter.
    if (entry.is_folder || entry.path.find_first_of("\r\n") != std::string::npos) continue;
    if (!filter.keeps(entry.path)) continue;
    ++selection.selected;
    if (const std::string* raw = raw_paths.at(i)) {
      if (!byte_arguments || argument_bytes + raw->size() > kArgumentBudget) {
        selection.unreachable.push_back(entry.path);
        continue;
      }
      if (given.insert(*raw).second) {
        selection.argument_names.push_back(*raw);
        argument_bytes += raw->size();
      }
    } else {
      selection.list_lines.push_back(include_list_line(entry.path));
    }
    ++selection.files;
    selection.bytes += entry.size;
  }
  return selection;
}

// The failure of a target some of whose chosen files 7-Zip could not be asked for.
std::optional<ArchiveError> unreachable_error(const Selection& selection) {
  const auto& names = selection.unreachable;
  if (names.empty()) return std::nullopt;
  std::string text = std::to_string(names.size()) +
                     (names.size() == 1 ? " selected file was" : " selected files were") +
                     " not extracted: 7-Zip cannot be given " +
                     (names.size() == 1 ? "its name: " : "their names: ");
  for (std::size_t i = 0; i < names.size() && i < kNamesInReport; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > kNamesInReport) {
    text += " and " + std::to_string(names.size() - kNamesInReport) + " more";
  }
  return ArchiveError::other(std::move(text));
}

// Whether 7-Zip asked for a password: its prompt is among its other output lines.
bool asked_for_password(const OutputFollower& follower) {
  return std::any_of(follower.tail().begin(), follower.tail().end(), [](const std::string& line) {
    return platform::ascii_lower(line).find("enter password") != std::string::npos;
  });
}

// 7-Zip's outcome: its exit status, its standard error and the follower's tail. A 7-Zip that
// was given no password and asked for one stopped for want of it.
Result<void, ArchiveError> classify_exit(const platform::ExitStatus& status,
                                         const std::string& stderr_text,
                                         const OutputFollower& follower, bool password_given) {
  if (status.success()) return {};
  const std::string detail =
      platform::is_blank_unicode(stderr_text) ? follower.tail_text() : stderr_text;
  if (looks_like_password_error(detail)) return err(ArchiveError::bad_password());
  if (!password_given && asked_for_password(follower)) return err(ArchiveError::bad_password());
  return err(ArchiveError::failed(detail));
}

// The repair after a clean exit. Windows cannot hold the names, so there the whole
// destination is walked. Elsewhere every name can exist and the destination may hold the
// user's own files with such names: only what the extraction wrote is repaired.
Result<void, ArchiveError> repair_names(const ArchiveTarget& target,
                                        const std::vector<ArchiveEntry>& entries,
                                        const std::optional<PriorEntries>& before,
                                        ExtractSummary& summary) {
  if (!before) return heal_tree(target.destination, summary);
  return heal_extracted(target.destination, top_level_names(entries), *before, summary);
}

struct RunContext {
  const std::filesystem::path& seven_zip;
  const ExtractPlan& plan;
  const ProgressCallback& report;
  const MonotonicClock& clock;
};

// 7-Zip's run for one target, from its start to its outcome.
Result<void, ArchiveError> run_seven_zip(const RunContext& run, const platform::Command& command,
                                         TargetContext context) {
  auto spawned = spawn_with_retry(command);
  if (!spawned) return err(io(spawned.error()));
  platform::Child child = std::move(spawned).value();

  auto error_pipe = child.take_stderr();
  if (!error_pipe) return err(ArchiveError::other("7-Zip stderr unavailable"));
  std::packaged_task<std::string()> drain(
      [pipe = std::move(*error_pipe)]() mutable { return drain_stderr(std::move(pipe)); });
  std::future<std::string> stderr_text = drain.get_future();
  std::thread reader;
  try {
    reader = std::thread(std::move(drain));
  } catch (const std::system_error& e) {
    (void)child.kill();
    (void)child.wait();
    return err(io(platform::io_error_from(e.code())));
  }

  auto output = child.take_stdout();
  if (!output) {
    reader.detach();
    return err(ArchiveError::other("7-Zip stdout unavailable"));
  }
  OutputFollower follower(std::move(context), run.report, run.clock);
  std::array<char, kReadChunk> buffer;
  std::optional<platform::IoError> read_error;
  for (;;) {
    auto n = output->read(buffer.data(), buffer.size());
    if (!n) {
      read_error = n.error();
      break;
    }
    if (*n == 0) break;
    follower.feed({buffer.data(), *n});
  }
  follower.finish();
  output->close();

  if (read_error) {
    (void)child.kill();
    (void)child.wait();
    reader.join();
    return err(io(*read_error));
  }
  auto status = child.wait();
  if (!status) {
    reader.detach();
    return err(io(status.error()));
  }
  reader.join();
  std::string errors;
  try {
    errors = stderr_text.get();
  } catch (...) {
    // A reader that ended abnormally leaves the text empty.
  }
  return classify_exit(*status, errors, follower, command.stdin_bytes.has_value());
}

Result<void, ArchiveError> run_target(const RunContext& run, const ArchiveTarget& target,
                                      TargetContext context, ExtractSummary& summary) {
  auto listing = cached_or_new_listing(run.seven_zip, target.path, target.password);
  if (!listing) return err(std::move(listing).error());
  const std::vector<ArchiveEntry>& entries = listing.value()->entries;
  const Selection selection =
      select_files(*listing.value(), run.plan.extensions, !platform::is_windows());
  if (selection.filtered && selection.selected == 0) return {};
  const auto unreachable = unreachable_error(selection);
  if (selection.filtered && selection.files == 0) return err(*unreachable);
  context.files = selection.files;
  context.bytes = selection.bytes;

  std::error_code ec;
  std::filesystem::create_directories(target.destination, ec);
  if (ec) return err(io(platform::io_error_from(ec)));
  std::optional<PriorEntries> before;
  if (!platform::is_windows()) {
    auto recorded = before.emplace().record(target.destination, top_level_names(entries));
    if (!recorded) return recorded;
  }

  // Deleted when this function returns: after the repair, before a failure is recorded.
  std::optional<IncludeList> include_list;
  std::optional<IncludeSwitches> include;
  if (selection.filtered) {
    include.emplace().names = selection.argument_names;
    if (!selection.list_lines.empty()) {
      auto made = IncludeList::create(platform::temp_dir(), selection.list_lines);
      if (!made) return err(io(made.error()));
      include_list.emplace(std::move(made).value());
      include->list_file = include_list->path();
    }
  }
  const auto command =
      extract_command(run.seven_zip, target, run.plan.conflict, include, platform::is_windows());
  auto outcome = run_seven_zip(run, command, std::move(context));
  if (!outcome) return outcome;
  auto repaired = repair_names(target, entries, before, summary);
  if (!repaired) return repaired;
  if (unreachable) return err(*unreachable);
  return {};
}

}  // namespace

Result<platform::Child, platform::IoError> spawn_with_retry(const platform::Command& command) {
  return retry_three_times([&] { return platform::spawn(command); });
}

std::string drain_stderr(platform::ReadPipe pipe) {
  std::string partial;
  auto all = pipe.read_to_end(&partial);
  pipe.close();
  return platform::utf8_lossy(all ? *all : partial);
}

ExtractSummary extract_plan(const std::filesystem::path& seven_zip, const ExtractPlan& plan,
                            const ProgressCallback& report, const MonotonicClock& clock) {
  ExtractSummary summary;
  const RunContext run{seven_zip, plan, report, clock};
  const std::uint64_t total = plan.archives.size();
  for (std::uint64_t i = 0; i < total; ++i) {
    const ArchiveTarget& target = plan.archives[i];
    TargetContext context;
    context.archive_index = i;
    context.archives_total = total;
    context.archive_text = platform::path_to_utf8(target.path);
    report(boundary_report(context, i));
    auto outcome = run_target(run, target, context, summary);
    if (outcome) {
      ++summary.succeeded;
    } else {
      summary.failed.push_back(ExtractFailure{target.path, std::nullopt, "extract_archive",
                                              archive_error_text(outcome.error()), std::nullopt});
    }
    report(boundary_report(context, i + 1));
  }
  return summary;
}

}  // namespace quarvelin::archive
