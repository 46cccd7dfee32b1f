// The extraction run: each target of a plan through 7-Zip into a staging folder, and what
// 7-Zip wrote moved into the destination.
#include "quarvelin/archive/extract.hpp"

#include <system_error>
#include <unordered_set>

#include "entry_errors.hpp"
#include "existing_names.hpp"
#include "listing_index.hpp"
#include "live_runs.hpp"
#include "outcome_text.hpp"
#include "placing.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/paths.hpp"
#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "seven_zip_run.hpp"
#include "staged_tree.hpp"
#include "staging.hpp"

namespace quarvelin::archive {
namespace fs = std::filesystem;
namespace {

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

ArchiveError quitting() {
  return ArchiveError::other(std::string(kQuittingText));
}

// Arguments are bytes on POSIX: names that are not valid UTF-8 can travel as "-i!NAME", up to
// this many bytes in all.
constexpr std::size_t kArgumentBudget = 256 * 1024;

// Which files 7-Zip is asked for, and how.
struct Selection {
  bool filtered = false;
  std::uint64_t selected = 0;               // under a filter: the files it chose
  std::vector<Flag> asked;                  // by listing index: a file 7-Zip is asked for
  std::vector<std::string> unreachable;     // chosen, but 7-Zip cannot be given their names
  std::vector<std::string> list_lines;      // the include list, under a filter
  std::vector<std::string> argument_names;  // names given as "-i!NAME", under a filter
  std::vector<std::string> skip_lines;      // the exclude list: names taken under skip
  bool folders_missing = false;  // a folder entry the destination does not hold as a folder
  std::uint64_t files = 0;       // T: the files 7-Zip is asked for
  std::uint64_t bytes = 0;       // B: their sizes
};

// A name that a list file cannot carry: bytes that are not UTF-8, and a line break (a line
// feed 7-Zip lists as "_"). As arguments they match only themselves.
bool needs_argument(const ArchiveEntry& entry, const std::string* raw) {
  return raw != nullptr || entry.path.find_first_of("\r\n") != std::string::npos;
}

// The files the filter keeps, less those whose names the destination holds under skip (see
// existing_names.hpp), and the switches that tell 7-Zip so.
Selection select_files(const Listing& listing,
                       const std::optional<std::vector<std::string>>& extensions,
                       const std::vector<Flag>* taken, bool byte_arguments) {
  Selection selection;
  selection.filtered = extensions.has_value();
  selection.asked.assign(listing.entries.size(), 0);
  const std::optional<ExtensionFilter> filter =
      extensions ? std::optional<ExtensionFilter>(std::in_place, *extensions) : std::nullopt;
  RawPaths raw_paths(listing);
  std::unordered_set<std::string_view> given;
  std::size_t argument_bytes = 0;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ArchiveEntry& entry = listing.entries[i];
    const bool there = taken != nullptr && (*taken)[i];
    if (entry.is_folder) {
      selection.folders_missing = selection.folders_missing || !there;
      continue;
    }
    const std::string* raw = raw_paths.at(i);
    if (filter) {
      if (!filter->keeps(entry.path)) continue;
      ++selection.selected;
      if (there) continue;  // skip keeps what is there: 7-Zip is not asked for it
      if (needs_argument(entry, raw)) {
        const std::string& argument = raw != nullptr ? *raw : entry.path;
        if ((raw != nullptr && !byte_arguments) ||
            argument_bytes + argument.size() > kArgumentBudget) {
          selection.unreachable.push_back(entry.path);
          continue;
        }
        if (given.insert(argument).second) {
          selection.argument_names.push_back(argument);
          argument_bytes += argument.size();
        }
      } else {
        selection.list_lines.push_back(include_list_line(entry.path));
      }
    } else if (there && !needs_argument(entry, raw)) {
      selection.skip_lines.push_back(include_list_line(entry.path));
      continue;
    }
    selection.asked[i] = 1;
    ++selection.files;
    selection.bytes += entry.size;
  }
  return selection;
}

// The failure of a target some of whose chosen files were not extracted: those 7-Zip could
// not be given, and those it was asked for and did not find.
std::optional<std::string> not_extracted(const std::vector<std::string>& unreachable,
                                         const std::vector<std::string>& missing) {
  std::vector<std::string> parts;
  if (auto text = not_extracted_text(
          unreachable, "7-Zip cannot be given its name: ", "7-Zip cannot be given their names: ")) {
    parts.push_back(*text);
  }
  if (auto text = not_extracted_text(missing, "7-Zip does not find it by its listed name: ",
                                     "7-Zip does not find them by their listed names: ")) {
    parts.push_back(*text);
  }
  if (parts.empty()) return std::nullopt;
  return joined_reasons(parts);
}

struct RunContext {
  const std::filesystem::path& seven_zip;
  const ExtractPlan& plan;
  const ProgressCallback& report;
  const MonotonicClock& clock;
};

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

// A folder's absolute path as a link target names it: bytes on POSIX, no separator at its end.
std::string link_root(const fs::path& folder) {
  std::error_code ec;
  const auto absolute = fs::absolute(folder, ec);
  std::string text = entry_name_text((ec ? folder : absolute).lexically_normal());
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
    text.pop_back();
  return text;
}

// Where 7-Zip roots an absolute link target: the output folder as it was named to it, and as
// the system resolves it (7-Zip reads its working folder back that way).
std::vector<std::string> link_roots(const platform::Folder& output) {
  std::vector<std::string> roots = {link_root(output.path())};
  if (std::string resolved = link_root(output.resolved_path()); resolved != roots.front()) {
    roots.push_back(std::move(resolved));
  }
  return roots;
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

  auto outcome = [&]() -> Result<void, ArchiveError> {
    // Deleted when this returns: before a failure is recorded.
    std::optional<IncludeList> include_list;
    std::optional<IncludeList> skip_list;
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
    if (!selection.skip_lines.empty()) {
      auto made =
          IncludeList::create(platform::temp_dir(), selection.skip_lines, "quarvelin-skip-");
      if (!made) return err(io(made.error()));
      skip_list.emplace(std::move(made).value());
    }
    const platform::Folder& output = staging->output();
    const bool windows = platform::is_windows();
    const auto command = extract_command(
        run.seven_zip, target, run.plan.conflict, include, windows,
        OutputFolder{output.path(), windows ? std::nullopt : std::optional(output.native())},
        skip_list ? std::optional(skip_list->path()) : std::nullopt);
    std::unordered_set<std::string> announced;
    auto ended = run_seven_zip(command, std::move(context), run.report, run.clock,
                               selection.filtered ? &announced : nullptr, staging->run());
    if (!ended) return err(std::move(ended).error());
    call_exited_seam(output.path());
    const auto verdict = classify_exit(*ended, command.stdin_bytes.has_value());
    // Ended by quitting, by a signal, or stopped short: what it wrote may be cut off anywhere,
    // and none of it is placed.
    if (!verdict && extractions_stopping()) return err(quitting());
    if (!ended_by_itself(ended->status)) return verdict;

    const auto faults = entry_faults(listing, ended->errors);
    // An encrypted file came out whole: the password is good for some. An empty one proves
    // nothing, since a wrong ZipCrypto password passes its check one time in 256.
    bool opened = false;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      const ArchiveEntry& entry = listing.entries[i];
      if (selection.asked[i] && entry.encrypted && entry.size > 0 && !faults.contains(i)) {
        opened = true;
      }
    }
    // A wrong password: the destination stays as it was.
    const bool bad_password = !verdict && verdict.error().kind == ArchiveErrorKind::BadPassword;
    if (bad_password && !opened) return verdict;

    const SurveyInput input{listing, faults, !verdict, link_roots(output),
                            link_root(target.destination)};
    auto tree = survey_staging(output, input);
    if (!tree) return err(io(tree.error()));
    if (tree->stopped) return err(quitting());
    const PlacingResult placed =
        place_staged(*tree, output, destination, run.plan.conflict, listing);
    summary.healed += placed.healed;
    if (placed.stopped) return err(quitting());

    std::vector<std::string> reasons;
    if (!verdict) {
      if (bad_password) {
        std::vector<std::string> refused;
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
          if (const auto f = faults.find(i); f != faults.end() && f->second == Fault::password) {
            refused.push_back(listing.entries[i].path);
          }
        }
        reasons.push_back(
            refused.empty()
                ? std::string("bad password")
                : "bad password: " + count_of_files(refused.size(), " file was", " files were") +
                      " not extracted: " + names_text(refused));
      } else {
        reasons.push_back(archive_error_text(verdict.error()));
      }
    }
    if (auto text = placing_text(placed.not_placed, placed.damaged_placed, placed.private_rights)) {
      reasons.push_back(*text);
    }
    if (selection.filtered) {
      std::vector<std::string> missing;
      if (verdict) {
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
          if (selection.asked[i] && !tree->matched[i] &&
              !announced.contains(listing.entries[i].path)) {
            missing.push_back(listing.entries[i].path);
          }
        }
      }
      if (auto text = not_extracted(selection.unreachable, missing)) reasons.push_back(*text);
    }
    if (reasons.empty()) return {};
    if (reasons.size() == 1 && !verdict && !bad_password) {
      return verdict;  // 7-Zip's verdict alone
    }
    return err(ArchiveError::other(joined_reasons(reasons)));
  }();

  // The staging folder goes whatever happened; a removal that fails is part of the outcome.
  auto removed = staging->remove();
  if (removed) return outcome;
  const std::string left = "the staging folder could not be removed: " + removed.error().text();
  return err(ArchiveError::other(
      outcome ? left : joined_reasons({archive_error_text(outcome.error()), left})));
}

Result<void, ArchiveError> run_target(const RunContext& run, const ArchiveTarget& target,
                                      TargetContext context, ExtractSummary& summary) {
  auto listing = cached_or_new_listing(run.seven_zip, target.path, target.password);
  if (!listing) return err(std::move(listing).error());
  const Listing& entries = *listing.value();
  const bool byte_arguments = !platform::is_windows();
  Selection selection = select_files(entries, run.plan.extensions, nullptr, byte_arguments);
  if (selection.filtered && selection.selected == 0) return {};
  if (selection.filtered && selection.files == 0) {
    return err(ArchiveError::other(*not_extracted(selection.unreachable, {})));
  }

  const auto made_folder = first_missing_folder(target.destination);
  std::error_code ec;
  std::filesystem::create_directories(target.destination, ec);
  if (ec) return err(io(platform::io_error_from(ec)));
  auto outcome = [&]() -> Result<void, ArchiveError> {
    // The destination is resolved once: every entry below it is reached through this handle.
    auto destination = platform::Folder::open(exact_path(target.destination));
    if (!destination) return err(io(destination.error()));
    if (run.plan.conflict == ConflictPolicy::skip && !made_folder) {
      // Skip keeps every name the destination holds: 7-Zip is not asked for those at all.
      const auto taken = names_in_destination(entries, *destination);
      selection = select_files(entries, run.plan.extensions, &taken, byte_arguments);
      if (selection.files == 0 && selection.unreachable.empty() &&
          (selection.filtered || !selection.folders_missing)) {
        return {};
      }
    }
    context.files = selection.files;
    context.bytes = selection.bytes;
    return extract_through_staging(run, target, std::move(context), summary, *destination, entries,
                                   selection);
  }();
  if (!outcome && made_folder) remove_made_folders(target.destination, *made_folder);
  return outcome;
}

}  // namespace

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
    auto outcome =
        extractions_stopping() ? err(quitting()) : run_target(run, target, context, summary);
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
