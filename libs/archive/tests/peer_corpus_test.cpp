// The engine over archives nobody here shaped: libarchive's ZIP and RAR test archives, many of
// them broken on purpose (tests/fixtures/peer-corpus). None may crash the engine or make it
// hang (the test's time-out), write outside its destination, or end in success where 7-Zip
// alone fails; and every failure says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/process.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

namespace fs = std::filesystem;
using testing::tree_of;
using testing::u8;

const fs::path kCorpus = u8(QUARVELIN_TEST_DATA_DIR "/peer-corpus");

struct Job {
  fs::path archive;
  std::optional<std::string> password;
  std::string name;  // for messages
};

// Every archive without a password, and each again with the password its tests use.
std::vector<Job> corpus_jobs() {
  std::vector<Job> jobs;
  for (const auto& entry : fs::directory_iterator(kCorpus / "archives"))
    jobs.push_back({entry.path(), std::nullopt, platform::path_to_utf8(entry.path().filename())});
  std::sort(jobs.begin(), jobs.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::ifstream table(kCorpus / "passwords.tsv");
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    const auto tab = line.find('\t');
    const auto name = line.substr(0, tab);
    const auto password = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    jobs.push_back({kCorpus / "archives" / u8(name), password, name + " with its password"});
  }
  return jobs;
}

// The text after a reason's fixed beginning, which must say something.
std::string_view detail_of(std::string_view reason) {
  for (const std::string_view prefix : {"7-Zip failed: ", "io: "}) {
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
  }
  if (reason.starts_with("list failed (status ")) reason.remove_prefix(reason.find("): ") + 3);
  return reason;
}

struct Outcome {
  bool direct_failed = false;
  ExtractSummary plain;
  ExtractSummary filtered;
};

class PeerCorpus : public testing::WithEachSevenZip {
 protected:
  // 7-Zip alone, with the engine's own switches and the password on standard input.
  bool direct_fails(const Job& job, const fs::path& out) {
    fs::create_directories(out);
    platform::Command command;
    command.program = seven_zip;
    command.working_dir = out;
    command.args = {"x",         "-y",   "-o.",
                    "-bsp1",     "-bb1", "-aou",
                    "-sccUTF-8", "-spd", platform::path_to_utf8(job.archive)};
    if (job.password) command.stdin_bytes = *job.password + "\n";
    const auto run = platform::run_and_collect(command);
    return !run || !run->status.success();
  }

  Outcome run_job(const Job& job, const fs::path& work, std::size_t index) {
    Outcome outcome;
    outcome.direct_failed = direct_fails(job, work / ("direct-" + std::to_string(index)));
    const ProgressCallback ignore = [](ExtractProgress) {};
    ExtractPlan plan;
    plan.archives = {
        {job.archive, ArchiveFormat::zip, work / ("plain-" + std::to_string(index)), job.password}};
    outcome.plain = extract_plan(seven_zip, plan, ignore);
    // Under a filter of every extension the archive shows, as a user who ticks them all.
    plan.extensions.emplace();
    if (const auto rows = extension_histogram(seven_zip, job.archive, job.password)) {
      for (const auto& row : *rows)
        plan.extensions->push_back(row.ext);
    }
    plan.archives[0].destination = work / ("filtered-" + std::to_string(index));
    outcome.filtered = extract_plan(seven_zip, plan, ignore);
    return outcome;
  }
};
QUARVELIN_WITH_EACH_SEVEN_ZIP(PeerCorpus);

TEST_P(PeerCorpus, NothingCrashesHangsEscapesOrSucceedsWhere7ZipAloneFails) {
  // Include lists go to a folder of this test's own, which must be empty at the end.
  testing::TempDir lists;
  testing::ScopedEnv tmp("TMPDIR", platform::path_to_utf8(lists.path()));
  // Two folders deep: an entry that climbs out of its destination lands where it shows.
  const fs::path work = dir / "a" / "work";
  const auto jobs = corpus_jobs();
  ASSERT_GE(jobs.size(), 230u);

  std::vector<Outcome> outcomes(jobs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::clamp(std::thread::hardware_concurrency(), 2u, 8u); ++w) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < jobs.size();)
        outcomes[i] = run_job(jobs[i], work, i);
    });
  }
  for (auto& worker : workers)
    worker.join();

  std::size_t direct_failures = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Outcome& o = outcomes[i];
    direct_failures += o.direct_failed;
    if (o.direct_failed) {
      EXPECT_EQ(o.plain.succeeded, 0u) << jobs[i].name;
    }
    for (const auto* summary : {&o.plain, &o.filtered}) {
      EXPECT_EQ(summary->succeeded + summary->failed.size(), 1u) << jobs[i].name;
      for (const auto& failure : summary->failed) {
        EXPECT_FALSE(platform::is_blank_unicode(detail_of(failure.reason)))
            << jobs[i].name << ": " << failure.reason;
      }
    }
  }
  EXPECT_GT(direct_failures, 20u);  // the corpus is hostile enough to be a test

  // Nothing outside the destinations, and no include list left behind.
  for (const auto& path : tree_of(dir.path())) {
    EXPECT_TRUE(path == "a/" || path == "a/work/" || path.starts_with("a/work/direct-") ||
                path.starts_with("a/work/plain-") || path.starts_with("a/work/filtered-"))
        << path;
  }
  EXPECT_TRUE(tree_of(lists.path()).empty());
}

}  // namespace
}  // namespace quarvelin::archive
