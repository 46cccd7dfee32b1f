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
#include "quarvelin/platform/directory.hpp"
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
  std::vector<std::size_t> asked;           // under a filter: the entries 7-Zip is asked for
  std::uint64_t files = 0;                  // T: the files 7-Zip is asked for
  std::uint64_t bytes = 0;                  // B: their sizes
  bool encrypted = false;                   // one of those files is encrypted
  // The smallest encrypted file 7-Zip is asked for whose name it can be given as an argument:
  // the one the password is checked on.
  std::optional<std::string> check_name;
  std::uint64_t check_size = 0;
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
  selection.filtered = extensions.has_value();
  const std::optional<ExtensionFilter> filter =
      extensions ? std::optional<ExtensionFilter>(std::in_place, *extensions) : std::nullopt;
  RawPaths raw_paths(listing);
  std::unordered_set<std::string_view> given;
  std::size_t argument_bytes = 0;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ArchiveEntry& entry = listing.entries[i];
    if (entry.is_folder) continue;
    const std::string* raw = raw_paths.at(i);
    if (filter) {
      if (!filter->keeps(entry.path)) continue;
      ++selection.selected;
      // Names that a list file cannot carry: bytes that are not UTF-8, and a carriage return
      // (a line feed 7-Zip lists as "_"). As arguments they match only themselves.
      const std::string* argument = raw != nullptr ? raw
                                    : entry.path.find_first_of("\r\n") != std::string::npos
                                        ? &entry.path
                                        : nullptr;
      if (argument != nullptr) {
        if ((raw != nullptr && !byte_arguments) ||
            argument_bytes + argument->size() > kArgumentBudget) {
          selection.unreachable.push_back(entry.path);
          continue;
        }
        if (given.insert(*argument).second) {
          selection.argument_names.push_back(*argument);
          argument_bytes += argument->size();
        }
      } else {
        selection.list_lines.push_back(include_list_line(entry.path));
      }
      selection.asked.push_back(i);
    }
    ++selection.files;
    selection.bytes += entry.size;
    if (!entry.encrypted) continue;
    selection.encrypted = true;
    if ((raw == nullptr || byte_arguments) &&
        (!selection.check_name || entry.size < selection.check_size)) {
      selection.check_name = raw != nullptr ? *raw : entry.path;
      selection.check_size = entry.size;
    }
  }
  return selection;
}

// "N selected files were not extracted: " with why (for one file, for several) and the first
// names; none when there are no names.
std::optional<std::string> not_extracted_text(const std::vector<std::string>& names,
                                              std::string_view why_one, std::string_view why_many) {
  if (names.empty()) return std::nullopt;
  std::string text = std::to_string(names.size()) +
                     (names.size() == 1 ? " selected file was" : " selected files were") +
                     " not extracted: " + std::string(names.size() == 1 ? why_one : why_many);
  for (std::size_t i = 0; i < names.size() && i < kNamesInReport; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > kNamesInReport) {
    text += " and " + std::to_string(names.size() - kNamesInReport) + " more";
  }
  return text;
}

// The failure of a target some of whose chosen files were not extracted: those 7-Zip could
// not be given, and those it was asked for and did not find.
std::optional<ArchiveError> not_extracted_error(const std::vector<std::string>& unreachable,
                                                const std::vector<std::string>& missing) {
  const auto first = not_extracted_text(
      unreachable, "7-Zip cannot be given its name: ", "7-Zip cannot be given their names: ");
  const auto second = not_extracted_text(missing, "7-Zip does not find it by its listed name: ",
                                         "7-Zip does not find them by their listed names: ");
  if (!first && !second) return std::nullopt;
  if (first && second) return ArchiveError::other(*first + "; " + *second);
  return ArchiveError::other(first ? *first : *second);
}

// 7-Zip's outcome: its exit status, its standard error and its other output. A 7-Zip that was
// given no password and asked for one (its prompt is in the other output) stopped for want
// of it.
Result<void, ArchiveError> classify_exit(const platform::ExitStatus& status,
                                         const std::string& stderr_text,
                                         const std::string& other_output, bool password_given) {
  if (status.success()) return {};
  const std::string& detail = platform::is_blank_unicode(stderr_text) ? other_output : stderr_text;
  if (looks_like_password_error(detail)) return err(ArchiveError::bad_password());
  if (!password_given &&
      platform::ascii_lower(other_output).find("enter password") != std::string::npos) {
    return err(ArchiveError::bad_password());
  }
  return err(ArchiveError::failed(detail));
}

struct RunContext {
  const std::filesystem::path& seven_zip;
  const ExtractPlan& plan;
  const ProgressCallback& report;
  const MonotonicClock& clock;
};

// 7-Zip's run for one target, from its start to its outcome.
Result<void, ArchiveError> run_seven_zip(const RunContext& run, const platform::Command& command,
                                         TargetContext context,
                                         std::unordered_set<std::string>* announced) {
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
  follower.collect_entries(announced);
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
  return classify_exit(*status, errors, follower.tail_text(), command.stdin_bytes.has_value());
}

// Checks the password on one file with 7-Zip's test command, which writes nothing. Only a
// password failure fails the target: any other fault of that file is the extraction's to
// meet, which extracts what it can and says what went wrong.
Result<void, ArchiveError> check_password(const RunContext& run, const ArchiveTarget& target,
                                          std::string_view entry) {
  const auto command = test_command(run.seven_zip, target, entry);
  const auto output = platform::run_and_collect(command);
  if (!output) return err(io(output.error()));
  auto outcome =
      classify_exit(output->status, platform::utf8_lossy(output->stderr_bytes),
                    platform::utf8_lossy(output->stdout_bytes), command.stdin_bytes.has_value());
  if (!outcome && outcome.error().kind == ArchiveErrorKind::BadPassword) return outcome;
  return {};
}

// The outermost folder that creating the destination makes; none when it exists.
std::optional<std::filesystem::path> first_missing_folder(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> missing;
  for (auto path = folder; !path.empty() && !platform::entry_exists(exact_path(path));
       path = path.parent_path()) {
    missing = path;
    if (path == path.parent_path()) break;
  }
  return missing;
}

// Whether the listed path is in the destination under the names 7-Zip writes, each component
// as it is or as repair renamed it.
bool in_destination(const std::filesystem::path& destination, std::string_view listed) {
  std::filesystem::path path = exact_path(destination);
  for (const auto component : written_components(listed)) {
    auto next = platform::child_path(path, platform::path_from_utf8(component));
    if (!platform::entry_exists(next)) {
      next =
          platform::child_path(path, platform::path_from_utf8(sanitize_file_name(component).name));
      if (!platform::entry_exists(next)) return false;
    }
    path = std::move(next);
  }
  return true;
}

// The files a filtered run asked 7-Zip for that it neither announced nor left in the
// destination: 7-Zip lists a line break in a name as "_", and no list matches such a name.
std::vector<std::string> missing_files(const Listing& listing, const Selection& selection,
                                       const std::filesystem::path& destination,
                                       const std::unordered_set<std::string>& announced) {
  std::vector<std::string> missing;
  RawPaths raw_paths(listing);
  for (const std::size_t i : selection.asked) {
    const ArchiveEntry& entry = listing.entries[i];
    if (announced.contains(entry.path)) continue;
    const std::string* raw = raw_paths.at(i);
    if (!in_destination(destination, raw != nullptr ? *raw : entry.path)) {
      missing.push_back(entry.path);
    }
  }
  return missing;
}

Result<void, ArchiveError> run_target(const RunContext& run, const ArchiveTarget& target,
                                      TargetContext context, ExtractSummary& summary) {
  auto listing = cached_or_new_listing(run.seven_zip, target.path, target.password);
  if (!listing) return err(std::move(listing).error());
  const std::vector<ArchiveEntry>& entries = listing.value()->entries;
  const bool windows = platform::is_windows();
  const Selection selection = select_files(*listing.value(), run.plan.extensions, !windows);
  if (selection.filtered && selection.selected == 0) return {};
  if (selection.filtered && selection.files == 0) {
    return err(*not_extracted_error(selection.unreachable, {}));
  }
  context.files = selection.files;
  context.bytes = selection.bytes;
  // 7-Zip creates each file before it finds the password wrong: a wrong one must be found
  // before anything is written.
  if (selection.check_name) {
    auto checked = check_password(run, target, *selection.check_name);
    if (!checked) return checked;
  }

  // What the destination held, for the repair (elsewhere than on Windows, where names that
  // need repair can be the user's own) and, for an encrypted archive, for the removal of
  // what a run that still meets a wrong password makes.
  const auto names = top_level_names(entries);
  std::optional<PriorEntries> before;
  std::optional<std::filesystem::path> made_folder;
  if (!windows || selection.encrypted) {
    auto recorded = before.emplace().record(target.destination, names, selection.encrypted);
    if (!recorded) return recorded;
  }
  if (selection.encrypted) made_folder = first_missing_folder(target.destination);
  std::error_code ec;
  std::filesystem::create_directories(target.destination, ec);
  if (ec) return err(io(platform::io_error_from(ec)));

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
  const auto command = extract_command(run.seven_zip, target, run.plan.conflict, include, windows);
  std::unordered_set<std::string> announced;
  auto outcome =
      run_seven_zip(run, command, std::move(context), selection.filtered ? &announced : nullptr);
  if (!outcome) {
    if (outcome.error().kind == ArchiveErrorKind::BadPassword && selection.encrypted) {
      // Entries under another password: what the run made goes; a failure to remove it
      // leaves the rest, and the password stays the reason.
      if (made_folder) {
        std::filesystem::remove_all(exact_path(*made_folder), ec);
      } else {
        (void)remove_created(target.destination, names, *before);
      }
    }
    return outcome;
  }
  // The repair after a clean exit. Windows cannot hold the names, so there the whole
  // destination is walked. Elsewhere every name can exist and the destination may hold the
  // user's own files with such names: only what the extraction wrote is repaired.
  auto repaired = windows ? heal_tree(target.destination, summary)
                          : heal_extracted(target.destination, names, *before, summary);
  if (!repaired) return repaired;
  std::vector<std::string> missing;
  if (selection.filtered) {
    missing = missing_files(*listing.value(), selection, target.destination, announced);
  }
  if (auto failure = not_extracted_error(selection.unreachable, missing)) return err(*failure);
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
