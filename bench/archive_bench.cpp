// Measures the archive engine against its baselines, side by side, as medians of several runs:
// extract_plan vs. 7-Zip's own extract command with the same switches, heal_tree vs. find over
// the same clean tree, and the throughput of the progress-line parser and output follower.
//
// Usage: archive_bench [work folder] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/heal.hpp"
#include "quarvelin/archive/seven_zip.hpp"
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

// The archive: many small files in a few folders, and some large ones of mixed content.
fs::path make_archive(const fs::path& seven_zip, const fs::path& work) {
  const fs::path archive = work / "many.zip";
  if (fs::exists(archive)) return archive;
  const fs::path src = work / "archive-src";
  fs::remove_all(src);
  std::mt19937 random(7);
  for (int i = 0; i < kSmallFiles; ++i) {
    const fs::path folder = src / ("dir" + std::to_string(i % 50));
    if (i < 50) fs::create_directories(folder);
    write_file(folder / ("file" + std::to_string(i) + ".txt"),
               "small file " + std::to_string(i) + std::string(64 + random() % 200, 'x'));
  }
  fs::create_directories(src / "large");
  for (int i = 0; i < kLargeFiles; ++i) {
    std::string data(kLargeSize, '\0');
    for (std::size_t k = 0; k < data.size(); ++k) {
      // Half compressible text, half noise: 7-Zip has real work to do.
      data[k] = (k / 4096) % 2 ? static_cast<char>(random()) : static_cast<char>('a' + k % 23);
    }
    write_file(src / "large" / ("blob" + std::to_string(i) + ".bin"), data);
  }
  platform::Command command;
  command.program = seven_zip;
  command.args = {"a",
                  "-bd",
                  "-tzip",
                  "-mx1",
                  platform::path_to_utf8(archive),
                  platform::path_to_utf8(src / "*")};
  run_or_fail(command);
  fs::remove_all(src);
  return archive;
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

void bench_extraction(const fs::path& seven_zip, const fs::path& work, int runs) {
  const fs::path archive = make_archive(seven_zip, work);
  const fs::path out = work / "out";
  std::vector<double> ours, direct, with_listing;
  for (int r = 0; r < runs; ++r) {
    fs::remove_all(out);
    archive::ExtractPlan plan;
    plan.conflict = archive::ConflictPolicy::overwrite;
    plan.archives.push_back({archive, archive::ArchiveFormat::zip, out, std::nullopt});
    std::size_t reports = 0;
    ours.push_back(seconds_of([&] {
      const auto summary =
          archive::extract_plan(seven_zip, plan, [&](archive::ExtractProgress) { ++reports; });
      if (summary.succeeded != 1) fail("extract_plan failed: " + summary.failed.at(0).reason);
    }));

    fs::remove_all(out);
    // The same switches, run directly.
    platform::Command command;
    command.program = seven_zip;
    command.args = {"x",    "-y",   "-o" + platform::path_to_utf8(out), "-bsp1",
                    "-bb1", "-aoa", platform::path_to_utf8(archive)};
    direct.push_back(seconds_of([&] { run_or_fail(command); }));

    // The listing that extract_plan makes first, then the same extraction.
    fs::remove_all(out);
    const auto listing = archive::list_command(seven_zip, archive, std::nullopt);
    with_listing.push_back(seconds_of([&] {
      run_or_fail(listing);
      run_or_fail(command);
    }));
  }
  fs::remove_all(out);
  print_pair("extract_plan (20,006 files)", median(ours), "7z x directly", median(direct),
             "<= 1.03");
  print_pair("extract_plan (20,006 files)", median(ours), "7z l -slt -ba + 7z x",
             median(with_listing), "engine overhead");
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
  bench_parser(runs);
  bench_heal(work, runs);
  bench_extraction(*seven_zip, work, runs);
  return 0;
}
