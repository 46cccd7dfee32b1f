// Measures the archive engine against its baselines, side by side, as medians of several runs:
// extract_plan (right after an inspection, and listing first, and on two encrypted archives,
// one of them a single large file) vs. 7-Zip's own extract command with the same switches;
// extract_plan under skip and under overwrite into a destination that holds every name already
// vs. "7z x -aos" and "7z x -aoa" there; an inspection pass over 64 archives vs. its raw 7-Zip
// listings divided by the worker count, heal_tree vs. find over the same clean tree, and the
// throughput of the progress-line parser and output follower.
//
// Usage: archive_bench [work folder] [runs] [parser | heal | extract | encrypted | conflict | pass]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands/inspection.hpp"
#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/heal.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/host/testing/fake_host.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarvelin;
using Clock = std::chrono::steady_clock;

constexpr int kSmallFiles = 20000;
constexpr int kLargeFiles = 6;
constexpr std::size_t kLargeSize = 24u << 20;
constexpr std::size_t kTextSize = 80u << 20;
constexpr int kConflictSmallFiles = 5000;
constexpr int kConflictLargeFiles = 100;
constexpr std::size_t kConflictLargeSize = 2u << 20;
constexpr int kTreeFolders = 100;
constexpr int kTreeFilesPerFolder = 999;  // 100 folders + 99,900 files = 100,000 entries

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "archive_bench: %s\n", what.c_str());
  std::exit(1);
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of this process, all its threads, without its children (7-Zip).
double own_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

platform::Output run_or_fail(const platform::Command& command) {
  auto output = platform::run_and_collect(command);
  if (!output) fail("cannot run " + command.program.string() + ": " + output.error().text());
  if (!output->status.success()) {
    fail(command.program.string() + " failed: " + output->stderr_bytes);
  }
  return std::move(output).value();
}

// An archive made once in the work folder from the files `fill` writes into a source folder;
// `switches` go to 7-Zip's add command (a password and its method).
fs::path make_archive(const fs::path& seven_zip, const fs::path& work, const std::string& name,
                      const std::function<void(const fs::path&)>& fill,
                      const std::vector<std::string>& switches = {}) {
  const fs::path archive = work / name;
  if (fs::exists(archive)) return archive;
  const fs::path src = work / "archive-src";
  fs::remove_all(src);
  fill(src);
  platform::Command command;
  command.program = seven_zip;
  command.args = {"a", "-bd", "-tzip", "-mx1"};
  command.args.insert(command.args.end(), switches.begin(), switches.end());
  command.args.push_back(platform::path_to_utf8(archive));
  command.args.push_back(platform::path_to_utf8(src / "*"));
  run_or_fail(command);
  fs::remove_all(src);
  return archive;
}

// Small text files, `count` of them, spread over 50 folders.
void small_files(const fs::path& src, int count, std::mt19937& random) {
  for (int i = 0; i < count; ++i) {
    const fs::path folder = src / ("dir" + std::to_string(i % 50));
    if (i < 50) fs::create_directories(folder);
    write_file(folder / ("file" + std::to_string(i) + ".txt"),
               "small file " + std::to_string(i) + std::string(64 + random() % 200, 'x'));
  }
}

// Files of mixed content in one folder: blocks of compressible text and blocks of noise in
// turn, so that 7-Zip has real work to do.
void mixed_files(const fs::path& folder, int count, std::size_t size, std::mt19937& random) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    std::string data(size, '\0');
    for (std::size_t k = 0; k < data.size(); ++k) {
      data[k] = (k / 4096) % 2 ? static_cast<char>(random()) : static_cast<char>('a' + k % 23);
    }
    write_file(folder / ("blob" + std::to_string(i) + ".bin"), data);
  }
}

// Many small files in a few folders, and some large ones of mixed content.
void many_files(const fs::path& src) {
  std::mt19937 random(7);
  small_files(src, kSmallFiles, random);
  mixed_files(src / "large", kLargeFiles, kLargeSize, random);
}

// One large text-like file: lines of words drawn from a varied vocabulary.
void one_text_file(const fs::path& src) {
  std::mt19937 random(11);
  std::vector<std::string> words(5000);
  for (auto& word : words) {
    word.resize(2 + random() % 9);
    for (char& c : word)
      c = static_cast<char>('a' + random() % 26);
  }
  std::string text;
  text.reserve(kTextSize + 16);
  for (int n = 1; text.size() < kTextSize; ++n) {
    text += words[random() % words.size()];
    text += n % 12 ? ' ' : '\n';
  }
  fs::create_directories(src);
  write_file(src / "words.txt", text);
}

// A clean tree: nothing in it needs repair.
fs::path make_tree(const fs::path& work) {
  const fs::path tree = work / "clean-tree";
  if (fs::exists(tree / "done")) return tree;
  fs::remove_all(tree);
  for (int d = 0; d < kTreeFolders; ++d) {
    const fs::path folder = tree / ("folder " + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < kTreeFilesPerFolder; ++f) {
      std::ofstream(folder / ("photo_" + std::to_string(f) + ".jpg"));
    }
  }
  std::ofstream(tree / "done");
  return tree;
}

void print_pair(const char* what, double ours, const char* base_name, double base,
                const char* target) {
  std::printf("%-34s %9.3f s   %-22s %9.3f s   ratio %.3f   (target %s)\n", what, ours, base_name,
              base, ours / base, target);
}

// 7-Zip's extract command with the switches the engine gives it, run in the destination.
platform::Command direct_extraction(const fs::path& seven_zip, const fs::path& archive,
                                    const fs::path& out, archive::ConflictPolicy conflict) {
  platform::Command command;
  command.program = seven_zip;
  command.working_dir = out;
  command.args = {"x",         "-y",   "-o.",
                  "-bsp1",     "-bb1", std::string(archive::conflict_switch(conflict)),
                  "-sccUTF-8", "-spd", platform::path_to_utf8(archive)};
  return command;
}

// The measures in turns, `runs` times each: each run starts at the next one, so that what one
// leaves to the disk's writeback falls on each of them in turn.
std::vector<std::vector<double>> in_turns(const std::vector<std::function<double()>>& measures,
                                          int runs) {
  const std::size_t n = measures.size();
  std::vector<std::vector<double>> times(n);
  for (int r = 0; r < runs; ++r) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t which = (r + k) % n;
      times[which].push_back(measures[which]());
    }
  }
  return times;
}

// A folder of this benchmark's in memory where the system has a place for it, so that the
// disk's writeback of what 7-Zip writes, which varies more from run to run than the engine
// could cost, falls on neither side. Named by this process, so that two benchmarks at once on
// a shared machine do not meet.
fs::path memory_folder(const fs::path& work, const std::string& kind, const fs::path& archive) {
  std::error_code ec;
  return (fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : work) /
         ("quarvelin-bench-" + kind + "-" + std::to_string(platform::current_process_id()) + "-" +
          platform::path_to_utf8(archive.stem()));
}

std::size_t entries_below(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator()));
}

// One extraction through extract_plan against 7-Zip's extract command run directly.
struct Versus {
  const char* what = "";
  fs::path archive = {};
  std::optional<std::string> password = std::nullopt;
  archive::ConflictPolicy conflict = archive::ConflictPolicy::overwrite;
  // The destination holds every name of the archive before each measure (what an extraction
  // of it left); otherwise it is empty.
  bool populated = false;
  // Also through extract_plan without a listing at hand (the engine lists first).
  bool listing_first = false;
  const char* target = "<= 1.05";
};

// An archive through extract_plan right after an inspection listed it (the engine then lists
// nothing again; its time includes the moves from its staging folder into place) against
// 7-Zip's extract command run directly with the switches the engine gives it and the password
// on standard input.
void bench_against_direct(const fs::path& seven_zip, const fs::path& work, const Versus& versus,
                          int runs) {
  // The engine's staging folder is inside the destination, so its moves into place are
  // renames there.
  const fs::path out = memory_folder(work, "out", versus.archive);
  const fs::path populated = memory_folder(work, "populated", versus.archive);
  std::size_t populated_entries = 0;
  if (versus.populated) {
    fs::remove_all(populated);
    fs::create_directories(populated);
    auto command =
        direct_extraction(seven_zip, versus.archive, populated, archive::ConflictPolicy::overwrite);
    if (versus.password) command.stdin_bytes = *versus.password + "\n";
    run_or_fail(command);
    populated_entries = entries_below(populated);
  }
  archive::ExtractPlan plan;
  plan.conflict = versus.conflict;
  plan.archives.push_back({versus.archive, archive::ArchiveFormat::zip, out, versus.password});
  // Before each measure the same: the last output removed, the destination made again (empty,
  // or a fresh copy of the populated one, no file shared with it), and the inspection's two
  // listings (entries, extension rows), so that the file system's work left from the removal
  // and the copy falls on none of them. The engine keeps those listings only for the measures
  // after an inspection.
  auto prepare = [&](bool keep_listings) {
    fs::remove_all(out);
    if (versus.populated) {
      fs::copy(populated, out, fs::copy_options::recursive);
    } else {
      fs::create_directories(out);
    }
    if (!archive::list_entries(seven_zip, versus.archive, versus.password) ||
        !archive::extension_histogram(seven_zip, versus.archive, versus.password)) {
      fail("the inspection's listings failed");
    }
    if (!keep_listings) archive::listing_cache().clear();
  };
  auto engine = [&](bool after_inspection) {
    prepare(after_inspection);
    const double seconds = seconds_of([&] {
      const auto summary = archive::extract_plan(seven_zip, plan, [](archive::ExtractProgress) {});
      if (summary.succeeded != 1) fail("extract_plan failed: " + summary.failed.at(0).reason);
    });
    // Every name was there already: the engine leaves no more entries than there were, and
    // no staging folder.
    if (versus.populated && entries_below(out) != populated_entries)
      fail(std::string(versus.what) + ": the destination has more or fewer entries than before");
    return seconds;
  };
  std::vector<std::function<double()>> measures = {
      [&] { return engine(true); },
      [&] {
        prepare(false);
        auto command = direct_extraction(seven_zip, versus.archive, out, versus.conflict);
        if (versus.password) command.stdin_bytes = *versus.password + "\n";
        return seconds_of([&] { run_or_fail(command); });
      },
  };
  if (versus.listing_first) measures.push_back([&] { return engine(false); });
  const auto times = in_turns(measures, runs);
  const auto& after_inspection = times[0];
  const auto& direct = times[1];
  fs::remove_all(out);
  fs::remove_all(populated);
  const std::string base = "7z x " + std::string(archive::conflict_switch(versus.conflict));
  print_pair(versus.what, median(after_inspection), base.c_str(), median(direct), versus.target);
  if (versus.listing_first) {
    print_pair("extract_plan, listing first", median(times[2]), base.c_str(), median(direct),
               "listing + extraction");
  }
  // The same, run by run: each pair was measured side by side, under the same load.
  std::vector<double> paired;
  for (int r = 0; r < runs; ++r)
    paired.push_back(after_inspection[r] / direct[r]);
  std::printf("%-34s median of %d paired ratios %.3f (target %s)\n", versus.what, runs,
              median(paired), versus.target);
}

void bench_extraction(const fs::path& seven_zip, const fs::path& work, int runs) {
  bench_against_direct(seven_zip, work,
                       {.what = "extract_plan after inspection",
                        .archive = make_archive(seven_zip, work, "many.zip", many_files),
                        .listing_first = true},
                       runs);
}

// Encrypted (AES-256) archives the same way: the one above, and one that holds a single large
// text file. The engine tests nothing before extracting: on both sides 7-Zip meets the password
// as it extracts.
void bench_encrypted_extraction(const fs::path& seven_zip, const fs::path& work, int runs) {
  const std::string password = "bench secret";
  const std::vector<std::string> aes = {"-p" + password, "-mem=AES256"};
  bench_against_direct(seven_zip, work,
                       {.what = "encrypted, extract_plan",
                        .archive = make_archive(seven_zip, work, "many-aes.zip", many_files, aes),
                        .password = password},
                       runs);
  bench_against_direct(
      seven_zip, work,
      {.what = "one encrypted file, extract_plan",
       .archive = make_archive(seven_zip, work, "one-file-aes.zip", one_text_file, aes),
       .password = password},
      runs);
}

// Extraction into a destination that holds every name of the archive already, from an
// extraction of it before: under skip against "7z x -aos", under overwrite against
// "7z x -aoa", each with many small files and with fewer large ones.
void bench_conflicts(const fs::path& seven_zip, const fs::path& work, int runs) {
  const fs::path small = make_archive(seven_zip, work, "small-5000.zip", [](const fs::path& src) {
    std::mt19937 random(5);
    small_files(src, kConflictSmallFiles, random);
  });
  const fs::path large = make_archive(seven_zip, work, "large-100.zip", [](const fs::path& src) {
    std::mt19937 random(13);
    mixed_files(src / "large", kConflictLargeFiles, kConflictLargeSize, random);
  });
  constexpr auto skip = archive::ConflictPolicy::skip;
  constexpr auto overwrite = archive::ConflictPolicy::overwrite;
  const Versus cases[] = {
      {.what = "skip, 5,000 small files",
       .archive = small,
       .conflict = skip,
       .populated = true,
       .target = "<= 1.10"},
      {.what = "skip, 100 x 2 MiB files",
       .archive = large,
       .conflict = skip,
       .populated = true,
       .target = "<= 1.10"},
      {.what = "overwrite, 5,000 small files",
       .archive = small,
       .conflict = overwrite,
       .populated = true,
       .target = "<= 1.25"},
      {.what = "overwrite, 100 x 2 MiB files",
       .archive = large,
       .conflict = overwrite,
       .populated = true,
       .target = "<= 1.25"},
  };
  for (const Versus& versus : cases)
    bench_against_direct(seven_zip, work, versus, runs);
}

// An inspection pass over 64 archives with the worker count the program uses, against the
// raw 7-Zip listings it makes (two per archive: entries, then extension rows), run one after
// the other and divided by that count: the pass's own cost above 7-Zip's.
void bench_inspection_pass(const fs::path& seven_zip, const fs::path& work, int runs) {
  constexpr int kArchives = 64;
  constexpr int kFilesEach = 2000;
  const fs::path folder = work / "pass";
  if (!fs::exists(folder / "done")) {
    fs::remove_all(folder);
    const fs::path src = work / "pass-src";
    fs::remove_all(src);
    for (int i = 0; i < kFilesEach; ++i) {
      const fs::path sub = src / ("d" + std::to_string(i % 20));
      fs::create_directories(sub);
      write_file(sub / ("photo_" + std::to_string(i) + ".jpg"), std::string(100 + i % 400, 'p'));
    }
    fs::create_directories(folder);
    platform::Command command;
    command.program = seven_zip;
    command.args = {"a",
                    "-bd",
                    "-tzip",
                    "-mx1",
                    platform::path_to_utf8(folder / "a0.zip"),
                    platform::path_to_utf8(src / "*")};
    run_or_fail(command);
    for (int i = 1; i < kArchives; ++i)
      fs::copy_file(folder / "a0.zip", folder / ("a" + std::to_string(i) + ".zip"));
    fs::remove_all(src);
    write_file(folder / "done", "");
  }
  std::vector<std::string> paths;
  for (int i = 0; i < kArchives; ++i)
    paths.push_back(platform::path_to_utf8(folder / ("a" + std::to_string(i) + ".zip")));
  const std::size_t workers =
      desktop::inspection_worker_count(paths.size(), desktop::processor_cap());

  std::vector<platform::Command> listings;
  for (const auto& path : paths) {
    const auto command =
        archive::list_command(seven_zip, platform::path_from_utf8(path), std::nullopt);
    listings.insert(listings.end(), {command, command});
  }
  const auto run_pass = [&] {
    auto host = std::make_shared<host::testing::FakeHost>();
    auto inspect_pass = std::make_shared<std::atomic<std::uint64_t>>(1);
    desktop::PassJob job{host, paths, {}, inspect_pass, workers, 1, paths.size()};
    const double seconds = seconds_of([&] { desktop::coordinate_inspection(std::move(job)); });
    if (host->events_named("inspect://result").size() != paths.size())
      fail("the pass lost results");
    return seconds;
  };
  // The same listings, C at a time: what this machine makes of C 7-Zip processes at once.
  const auto run_at_once = [&] {
    std::atomic<std::size_t> next{0};
    return seconds_of([&] {
      std::vector<std::thread> threads;
      for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
          for (std::size_t i; (i = next++) < listings.size();)
            run_or_fail(listings[i]);
        });
      }
      for (auto& thread : threads)
        thread.join();
    });
  };

  std::vector<double> pass, raw, raw_at_once, paired, pass_cpu, at_once_cpu;
  // The processor time this process spends on the work, beside its wall time.
  const auto with_cpu = [](const auto& measure, std::vector<double>& wall,
                           std::vector<double>& cpu) {
    const double before = own_cpu_seconds();
    wall.push_back(measure());
    cpu.push_back(own_cpu_seconds() - before);
  };
  for (int r = 0; r < runs; ++r) {
    // The pass and its listings at once side by side, in turns first, under the same load.
    if (r % 2 == 0) with_cpu(run_pass, pass, pass_cpu);
    with_cpu(run_at_once, raw_at_once, at_once_cpu);
    if (r % 2 == 1) with_cpu(run_pass, pass, pass_cpu);
    paired.push_back(pass.back() / raw_at_once.back());
    double serial = 0;
    for (const auto& command : listings)
      serial += seconds_of([&] { run_or_fail(command); });
    raw.push_back(serial / static_cast<double>(workers));
  }
  const std::string what = "pass over 64 archives, C = " + std::to_string(workers);
  print_pair(what.c_str(), median(pass), "raw listings / C", median(raw), "<= 1.15");
  print_pair(what.c_str(), median(pass), "raw listings, C at once", median(raw_at_once),
             "the pass's own cost");
  std::printf("%-34s median of %d paired ratios %.3f (target <= 1.10)\n",
              "pass / listings C at once", runs, median(paired));
  std::printf("%-34s %9.3f s   %-22s %9.3f s   (this process alone, 7-Zip not counted)\n",
              "processor time of the pass", median(pass_cpu), "of the listings at once",
              median(at_once_cpu));
}

void bench_heal(const fs::path& work, int runs) {
  const fs::path tree = make_tree(work);
  const auto find = platform::find_program("find");
  if (!find) fail("find is not on PATH");
  std::vector<double> ours, base;
  for (int r = 0; r < runs; ++r) {
    ours.push_back(seconds_of([&] {
      archive::ExtractSummary summary;
      const auto healed = archive::heal_tree(tree, summary);
      if (!healed || summary.healed != 0) fail("heal_tree changed a clean tree");
    }));
    platform::Command command;
    command.program = *find;
    command.args = {platform::path_to_utf8(tree)};
    base.push_back(seconds_of([&] { run_or_fail(command); }));
  }
  print_pair("heal_tree (100,001 entries)", median(ours), "find", median(base), "<= 1.5");
}

// 7-Zip-like output: entry lines erased with backspaces, percents, and some other lines.
std::string progress_output(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  for (int i = 0; out.size() < bytes; ++i) {
    out += ' ' + std::to_string(i % 100) + "% " + std::to_string(i) +
           "\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b- some/folder/deeper/file_" +
           std::to_string(i) + ".txt\n";
    if (i % 1000 == 0) out += "Extracting archive: many.zip\n";
  }
  return out;
}

void bench_parser(int runs) {
  const std::string output = progress_output(64u << 20);
  // The parser alone, over the lines the follower would hand it.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find_first_of("\b\r\n", start);
    const std::size_t stop = end == std::string::npos ? output.size() : end;
    if (stop > start) lines.emplace_back(output.data() + start, stop - start);
    start = stop + 1;
  }
  std::size_t line_bytes = 0;
  for (const auto line : lines)
    line_bytes += line.size();
  std::vector<double> parse_rates, follow_rates;
  for (int r = 0; r < runs; ++r) {
    std::size_t entries = 0;
    const double parse = seconds_of([&] {
      for (const auto line : lines) {
        entries += archive::parse_progress_line(line).kind == archive::ProgressLine::Kind::Entry;
      }
    });
    if (entries == 0) fail("no entries parsed");
    parse_rates.push_back(static_cast<double>(line_bytes) / parse / 1e6);

    std::size_t reports = 0;
    const archive::ProgressCallback count = [&](archive::ExtractProgress) { ++reports; };
    const double follow = seconds_of([&] {
      archive::OutputFollower follower({0, 1, "many.zip", 1000000, 1u << 30}, count);
      for (std::size_t at = 0; at < output.size(); at += 8192) {
        follower.feed(std::string_view(output).substr(at, 8192));
      }
      follower.finish();
    });
    follow_rates.push_back(static_cast<double>(output.size()) / follow / 1e6);
  }
  std::printf("%-34s %9.0f MB/s (target >= 200 MB/s)\n", "parse_progress_line",
              median(parse_rates));
  std::printf("%-34s %9.0f MB/s (7-Zip output with backspaces, 8 KiB reads)\n",
              "OutputFollower::feed", median(follow_rates));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work =
      argc > 1 ? platform::path_from_utf8(argv[1]) : platform::temp_dir() / "quarvelin-bench";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  fs::create_directories(work);
  const auto seven_zip = archive::locate_seven_zip();
  if (!seven_zip) fail(archive::archive_error_text(seven_zip.error()));
  std::printf("7-Zip: %s; work folder: %s; medians of %d runs\n",
              platform::path_to_utf8(*seven_zip).c_str(), platform::path_to_utf8(work).c_str(),
              runs);
  const std::string only = argc > 3 ? argv[3] : "";
  if (only.empty() || only == "parser") bench_parser(runs);
  if (only.empty() || only == "heal") bench_heal(work, runs);
  if (only.empty() || only == "extract") bench_extraction(*seven_zip, work, runs);
  if (only.empty() || only == "extract" || only == "encrypted") {
    bench_encrypted_extraction(*seven_zip, work, runs);
  }
  if (only.empty() || only == "conflict") bench_conflicts(*seven_zip, work, runs);
  if (only.empty() || only == "pass") bench_inspection_pass(*seven_zip, work, runs);
  return 0;
}
