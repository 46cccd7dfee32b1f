// The extraction run: 7-Zip's extract command for each target of a plan.
#include "quarvelin/archive/extract.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "placing.hpp"
#include "quarvelin/archive/heal.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "live_runs.hpp"
#include "staging.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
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
  }
  return selection;
}

// "1 file was" or "N files were", with the words given.
std::string count_of_files(const std::vector<std::string>& names, std::string_view one,
                           std::string_view many) {
  return std::to_string(names.size()) + std::string(names.size() == 1 ? one : many);
}

// The first names, and how many more there are.
std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesInReport; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > kNamesInReport) {
    text += " and " + std::to_string(names.size() - kNamesInReport) + " more";
  }
  return text;
}

// "N selected files were not extracted: " with why (for one file, for several) and the first
// names; none when there are no names.
std::optional<std::string> not_extracted_text(const std::vector<std::string>& names,
                                              std::string_view why_one, std::string_view why_many) {
  if (names.empty()) return std::nullopt;
  return count_of_files(names, " selected file was", " selected files were") +
         " not extracted: " + std::string(names.size() == 1 ? why_one : why_many) +
         names_text(names);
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

// How a 7-Zip run ended.
struct SevenZipEnd {
  platform::ExitStatus status;
  std::string errors;  // its standard error
  std::string tail;    // the last lines of its other output
};

// 7-Zip's run for one target, from its start to its exit. While it runs, quitting can end it.
Result<SevenZipEnd, ArchiveError> run_seven_zip(const RunContext& run,
                                                const platform::Command& command,
                                                TargetContext context,
                                                std::unordered_set<std::string>* announced,
                                                Staging& staging) {
  auto spawned = spawn_with_retry(command);
  if (!spawned) return err(io(spawned.error()));
  platform::Child child = std::move(spawned).value();
  (void)staging.run().attach(child);
  // Whatever happens below, the child is waited for only once no kill can reach it.
  auto wait_for_child = [&] {
    staging.run().detach();
    return child.wait();
  };

  auto error_pipe = child.take_stderr();
  if (!error_pipe) {
    (void)child.kill();
    (void)wait_for_child();
    return err(ArchiveError::other("7-Zip stderr unavailable"));
  }
  std::packaged_task<std::string()> drain(
      [pipe = std::move(*error_pipe)]() mutable { return drain_stderr(std::move(pipe)); });
  std::future<std::string> stderr_text = drain.get_future();
  std::thread reader;
  try {
    reader = std::thread(std::move(drain));
  } catch (const std::system_error& e) {
    (void)child.kill();
    (void)wait_for_child();
    return err(io(platform::io_error_from(e.code())));
  }

  auto output = child.take_stdout();
  if (!output) {
    (void)child.kill();
    (void)wait_for_child();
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
    (void)wait_for_child();
    reader.join();
    return err(io(*read_error));
  }
  auto status = wait_for_child();
  if (!status) {
    reader.detach();
    return err(io(status.error()));
  }
  reader.join();
  SevenZipEnd end{*status, {}, follower.tail_text()};
  try {
    end.errors = stderr_text.get();
  } catch (...) {
    // A reader that ended abnormally leaves the text empty.
  }
  return end;
}

// What 7-Zip said of an entry it could not extract.
enum class Fault : std::uint8_t {
  password,  // the password does not open it, for certain or as 7-Zip suspects
  damaged,   // its data does not match its checksum, or cannot be decoded
  other,     // any other error that names it
};

// 7-Zip's word on each file it could not extract, by the file's place in the listing: lines
// "ERROR: WHAT : NAME" on its standard error, NAME as the listing gives it.
std::unordered_map<std::size_t, Fault> entry_faults(const Listing& listing,
                                                    std::string_view errors) {
  std::unordered_map<std::string_view, std::size_t> by_path;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    if (!listing.entries[i].is_folder) by_path.emplace(listing.entries[i].path, i);
  }
  std::unordered_map<std::size_t, Fault> faults;
  constexpr std::string_view kError = "ERROR: ";
  while (!errors.empty()) {
    const std::size_t end = errors.find('\n');
    std::string_view line = errors.substr(0, end);
    errors = end == std::string_view::npos ? std::string_view() : errors.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(kError)) continue;
    line.remove_prefix(kError.size());
    // The name is what follows one of the " : " separators; a name may hold one itself.
    for (std::size_t at = line.find(" : "); at != std::string_view::npos;
         at = line.find(" : ", at + 1)) {
      const auto found = by_path.find(line.substr(at + 3));
      if (found == by_path.end()) continue;
      const std::string what = platform::ascii_lower(line.substr(0, at));
      const Fault fault = what.find("password") != std::string::npos ? Fault::password
                          : what.starts_with("crc failed") || what.starts_with("data error")
                              ? Fault::damaged
                              : Fault::other;
      faults.emplace(found->second, fault);
      break;
    }
  }
  return faults;
}

// Calls `use(folder, name)` with the folder that holds the last component of a listed path as
// 7-Zip writes it below `root`, and that component; false when a folder on the way is not
// there.
template <class Use>
bool with_written_entry(const platform::Folder& root, std::string_view listed, Use&& use) {
  const auto components = written_components(listed);
  if (components.empty()) return false;
  std::optional<platform::Folder> held;
  const platform::Folder* at = &root;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    auto next = at->open_folder(platform::path_from_utf8(components[i]));
    if (!next) return false;
    held = std::move(next).value();
    at = &*held;
  }
  use(*at, platform::path_from_utf8(components.back()));
  return true;
}

// Removes the entry at components[index...] below the folder, and the folders on the way
// that are empty then; gives whether the folder's own entry at components[index] is gone.
bool discard_below(const platform::Folder& folder, const std::vector<std::string_view>& components,
                   std::size_t index) {
  const auto name = platform::path_from_utf8(components[index]);
  if (index + 1 == components.size()) return folder.remove_tree(name).ok();
  bool emptied = false;
  {
    auto inner = folder.open_folder(name);
    if (!inner) return false;
    emptied = discard_below(*inner, components, index + 1);
  }
  return emptied && folder.remove_empty_folder(name).ok();
}

// Removes the file at the listed path from the staging folder, and the folders above it that
// are empty then: what is left of a file that failed is never placed.
void discard(const platform::Folder& staging, std::string_view listed) {
  const auto components = written_components(listed);
  if (!components.empty()) (void)discard_below(staging, components, 0);
}

// Whether the listed path is below the folder under the names 7-Zip writes, each component
// as it is or as repair renamed it.
bool written_below(const platform::Folder& folder, const std::vector<std::string_view>& components,
                   std::size_t index) {
  const std::string component(components[index]);
  for (const auto& name : {component, sanitize_file_name(component).name}) {
    const auto path = platform::path_from_utf8(name);
    if (index + 1 == components.size()) {
      if (auto found = folder.look_up(path); found && *found) return true;
    } else if (auto inner = folder.open_folder(path);
               inner && written_below(*inner, components, index + 1)) {
      return true;
    }
  }
  return false;
}

// The files a filtered run asked 7-Zip for that it neither announced nor wrote into the
// staging folder: 7-Zip lists a line break in a name as "_", and no list matches such a name.
std::vector<std::string> missing_files(const Listing& listing, const Selection& selection,
                                       const platform::Folder& staging,
                                       const std::unordered_set<std::string>& announced) {
  std::vector<std::string> missing;
  RawPaths raw_paths(listing);
  for (const std::size_t i : selection.asked) {
    const ArchiveEntry& entry = listing.entries[i];
    if (announced.contains(entry.path)) continue;
    const std::string* raw = raw_paths.at(i);
    const auto components = written_components(raw != nullptr ? *raw : entry.path);
    if (components.empty() || !written_below(staging, components, 0)) {
      missing.push_back(entry.path);
    }
  }
  return missing;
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

// Removes the folders that creating the destination made, from the innermost out to `made`,
// while they are empty.
void remove_made_folders(const std::filesystem::path& destination,
                         const std::filesystem::path& made) {
  for (auto path = destination;; path = path.parent_path()) {
    auto parent =
        platform::Folder::open(exact_path(path.parent_path().empty() ? "." : path.parent_path()));
    if (!parent || !parent->remove_empty_folder(path.filename())) return;
    if (path == made || path == path.parent_path()) return;
  }
}

// Whether the file entry is one 7-Zip is asked for.
std::vector<bool> asked_files(const Listing& listing, const Selection& selection) {
  std::vector<bool> asked(listing.entries.size(), false);
  if (selection.filtered) {
    for (const std::size_t i : selection.asked)
      asked[i] = true;
  } else {
    for (std::size_t i = 0; i < listing.entries.size(); ++i)
      asked[i] = !listing.entries[i].is_folder;
  }
  return asked;
}

// 7-Zip's run into a fresh staging folder, and what it wrote moved into the destination.
Result<void, ArchiveError> extract_through_staging(const RunContext& run,
                                                   const ArchiveTarget& target,
                                                   TargetContext context, ExtractSummary& summary,
                                                   const platform::Folder& destination,
                                                   const Listing& listing,
                                                   const Selection& selection) {
  auto staging = Staging::create(destination);
  if (!staging) return err(std::move(staging).error());
  staging->remove_stale_beside();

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
  const platform::Folder& staged = staging->output();
  const bool windows = platform::is_windows();
  const auto command = extract_command(
      run.seven_zip, target, run.plan.conflict, include, windows,
      OutputFolder{staged.path(), windows ? std::nullopt : std::optional(staged.native())});
  std::unordered_set<std::string> announced;
  auto ended = run_seven_zip(run, command, std::move(context),
                             selection.filtered ? &announced : nullptr, *staging);
  if (!ended) return err(std::move(ended).error());
  const auto verdict =
      classify_exit(ended->status, ended->errors, ended->tail, command.stdin_bytes.has_value());
  const std::optional<int> code = ended->status.code;
  // Ended by quitting, by a signal, or stopped short (for want of a password, of memory):
  // what it wrote may be cut off anywhere, and none of it is placed.
  if (!verdict && extractions_stopping())
    return err(ArchiveError::other(std::string(kQuittingText)));
  if (!code || (*code != 0 && *code != 1 && *code != 2)) return verdict;

  const auto faults = entry_faults(listing, ended->errors);
  const auto asked = asked_files(listing, selection);
  // An encrypted file came out whole: the password is good for some. An empty one proves
  // nothing, since a wrong ZipCrypto password passes its check one time in 256.
  bool opened = false;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ArchiveEntry& entry = listing.entries[i];
    if (asked[i] && entry.encrypted && entry.size > 0 && !faults.contains(i)) opened = true;
  }
  // A wrong password: the destination stays as it was.
  if (!verdict && verdict.error().kind == ArchiveErrorKind::BadPassword && !opened) return verdict;

  PlacingMarks marks;
  std::vector<std::string> refused;
  RawPaths raw_paths(listing);
  std::vector<std::pair<std::size_t, Fault>> ordered(faults.begin(), faults.end());
  std::sort(ordered.begin(), ordered.end());
  for (const auto& [i, fault] : ordered) {
    const std::string* raw = raw_paths.at(i);
    const std::string_view written = raw != nullptr ? *raw : listing.entries[i].path;
    if (fault == Fault::damaged) {
      // Kept where its name is free, as 7-Zip alone would leave it; its message names it.
      with_written_entry(staged, written,
                         [&](const platform::Folder& folder, const fs::path& name) {
                           if (auto found = folder.look_up(name); found && *found)
                             marks.damaged.push_back(**found);
                         });
      continue;
    }
    discard(staged, written);
    if (fault == Fault::password) refused.push_back(listing.entries[i].path);
  }

  auto repaired = heal_folder(staged, summary, &marks.renamed);
  if (!repaired) return repaired;
  std::vector<std::string> missing;
  if (verdict && selection.filtered) missing = missing_files(listing, selection, staged, announced);
  auto placed = place_entries(staged, destination, run.plan.conflict, marks);
  if (!placed) return placed;

  if (!verdict) {
    if (verdict.error().kind == ArchiveErrorKind::BadPassword && !refused.empty()) {
      return err(ArchiveError::other(
          "bad password: " + count_of_files(refused, " file was", " files were") +
          " not extracted: " + names_text(refused)));
    }
    return verdict;
  }
  if (auto failure = not_extracted_error(selection.unreachable, missing)) return err(*failure);
  return {};
}

Result<void, ArchiveError> run_target(const RunContext& run, const ArchiveTarget& target,
                                      TargetContext context, ExtractSummary& summary) {
  auto listing = cached_or_new_listing(run.seven_zip, target.path, target.password);
  if (!listing) return err(std::move(listing).error());
  const Selection selection =
      select_files(*listing.value(), run.plan.extensions, !platform::is_windows());
  if (selection.filtered && selection.selected == 0) return {};
  if (selection.filtered && selection.files == 0) {
    return err(*not_extracted_error(selection.unreachable, {}));
  }
  context.files = selection.files;
  context.bytes = selection.bytes;

  const auto made_folder = first_missing_folder(target.destination);
  std::error_code ec;
  std::filesystem::create_directories(target.destination, ec);
  if (ec) return err(io(platform::io_error_from(ec)));
  auto outcome = [&]() -> Result<void, ArchiveError> {
    // The destination is resolved once: every entry below it is reached through this handle.
    auto destination = platform::Folder::open(exact_path(target.destination));
    if (!destination) return err(io(destination.error()));
    return extract_through_staging(run, target, std::move(context), summary, *destination,
                                   *listing.value(), selection);
  }();
  if (!outcome && made_folder) remove_made_folders(target.destination, *made_folder);
  return outcome;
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
    auto outcome = extractions_stopping() ? err(ArchiveError::other(std::string(kQuittingText)))
                                          : run_target(run, target, context, summary);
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
