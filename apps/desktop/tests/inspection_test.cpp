// Inspection passes with the real 7-Zip, on archives made here and the committed RAR fixtures.
#include "commands/inspection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "support.hpp"

namespace quarvelin::desktop::testing {
namespace {

using host::testing::RecordedEvent;

// The summary of an archive whose entries cannot be listed without the password: encrypted, no
// entries or extensions, and every count zero.
const char* kLocked =
    R"({"encrypted":true,"extensions":[],"entryCount":0,"entries":[],"truncated":false,)"
    R"("fileCount":0})";

// Parses the payload of each event with the given name, in recorded order.
std::vector<json> payloads(const std::vector<RecordedEvent>& events, std::string_view name) {
  std::vector<json> found;
  for (const auto& event : events) {
    if (event.name == name) found.push_back(json::parse(event.payload));
  }
  return found;
}

// The first result for the path.
json result_for(const std::vector<json>& results, const std::string& path) {
  for (const auto& result : results) {
    if (result["path"] == path) return result;
  }
  // Null when no result names the path.
  return nullptr;
}

class Inspection : public ::testing::Test {
 protected:
  // A ZIP with a folder, three files in two letter cases of one extension and one other.
  std::string plain_zip() {
    auto path = folder.text("plain.zip");
    make_zip(path, {{"docs/", ""}, {"docs/a.txt", "hello"}, {"b.TXT", "bb"}, {"c.jpg", "ccc"}});
    return path;
  }
  // AES-encrypted entries; the names are readable without the password.
  std::string secret_zip() {
    auto path = folder.text("secret.zip");
    make_zip(path, {{"s.txt", "secret"}}, "pw");
    return path;
  }

  // Inspects with one pass and waits for its end.
  std::vector<RecordedEvent> run_pass(const json& paths, const json& passwords,
                                      std::uint64_t pass) {
    EXPECT_EQ(harness.call("inspect_archives",
                           {{"paths", paths}, {"passwords", passwords}, {"pass", pass}}),
              ok("null"));
    // Only the first done on this harness is awaited.
    EXPECT_TRUE(harness.host->wait_for_count("inspect://done", 1));
    return harness.host->events();
  }

  TempFolder folder;
  Harness harness;
};

TEST_F(Inspection, APassSummarizesEachArchiveAndEndsWithDone) {
  const std::string plain = plain_zip();
  const std::string secret = secret_zip();
  const std::string broken = folder.text("broken.zip");
  // It begins like a ZIP, yet holds no archive, so 7-Zip's listing fails.
  write_file(broken, "PK\x03\x04 this is not an archive");
  const std::string header_rar = rar_fixture("test_read_format_rar_encryption_header.rar");
  const std::string hpsw = rar_fixture("rar5-hpsw.rar");
  std::string hpsw_upper = hpsw;
  // The same path with its extension in upper case, used only as a password key.
  hpsw_upper.replace(hpsw_upper.size() - 3, 3, "RAR");

  // Six paths, with plain given twice, so the pass yields six results.
  const json paths = {plain, secret, header_rar, hpsw, broken, plain};
  // A wrong password, and a right one under a key that differs in letter case only.
  const json passwords = {{header_rar, "wrong"}, {hpsw_upper, "password"}, {plain, ""}};
  auto events = run_pass(paths, passwords, 1);

  // Six results plus one done.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(
      events.back(),
      (RecordedEvent{"inspect://done", R"({"pass":1,"total":6,"completed":6,"cancelled":false})"}));
  auto results = payloads(events, "inspect://result");
  ASSERT_EQ(results.size(), 6u);
  for (const auto& result : results) {
    EXPECT_EQ(result["pass"], 1);
    // Each result carries exactly one of result and error.
    EXPECT_NE(result["result"].is_null(), result["error"].is_null()) << result;
  }

  auto plain_summary = result_for(results, plain)["result"];
  EXPECT_EQ(plain_summary["encrypted"], false);
  // Extensions are folded to lower case and counted: a.txt and b.TXT make two txt.
  EXPECT_EQ(plain_summary["extensions"], json::parse(R"([{"ext":"jpg","count":1},
                                                          {"ext":"txt","count":2}])"));
  // The entry count includes the folder entry, which gives four entries; three of them are files.
  EXPECT_EQ(plain_summary["entryCount"], 4);
  EXPECT_EQ(plain_summary["fileCount"], 3);
  EXPECT_EQ(plain_summary["truncated"], false);
  std::vector<json> entries = plain_summary["entries"];
  // The entries list only files with their sizes, in no fixed order, hence the sort.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(json(entries), json::parse(R"([{"path":"b.TXT","size":2},{"path":"c.jpg","size":3},
                                          {"path":"docs/a.txt","size":5}])"));
  std::size_t plain_results = 0;
  for (const auto& result : results)
    plain_results += result["path"] == plain ? 1 : 0;
  // A path given twice is inspected twice.
  EXPECT_EQ(plain_results, 2u);

  // Only the content is encrypted here, so the names and sizes are still listed.
  EXPECT_EQ(result_for(results, secret)["result"],
            json::parse(R"({"encrypted":true,"extensions":[{"ext":"txt","count":1}],
                            "entryCount":1,"entries":[{"path":"s.txt","size":6}],
                            "truncated":false,"fileCount":1})"));
  // A wrong password yields the locked summary, not an error.
  EXPECT_EQ(result_for(results, header_rar), json({{"pass", 1},
                                                   {"path", header_rar},
                                                   {"result", json::parse(kLocked)},
                                                   {"error", nullptr}}));
  // The password stored under the upper-case key is not used, because keys are matched as written;
  // the header-encrypted RAR stays locked.
  EXPECT_EQ(result_for(results, hpsw)["result"], json::parse(kLocked));

  auto broken_result = result_for(results, broken);
  EXPECT_TRUE(broken_result["result"].is_null());
  // The error gives 7-Zip's exit status after a fixed prefix.
  EXPECT_TRUE(broken_result["error"].get<std::string>().starts_with(
      "7-Zip failed: list failed (status Some(2)): "))
      << broken_result;
}

TEST_F(Inspection, InspectArchiveListsAHeaderEncryptedRarWithItsPassword) {
  const std::string hpsw = rar_fixture("rar5-hpsw.rar");
  auto answer = harness.call("inspect_archive", {{"path", hpsw}, {"password", "password"}});
  ASSERT_TRUE(answer.ok) << answer.body;
  auto summary = json::parse(answer.body);
  EXPECT_EQ(summary["encrypted"], true);
  // With the right password, the header-encrypted RAR's entries are listed.
  EXPECT_EQ(summary["entries"], json::parse(R"([{"path":"stest1.txt","size":2048},
                                                {"path":"stest2.txt","size":2048}])"));
  // Absent, null and empty passwords list alike: without the password the summary is locked.
  for (const json& args : {json{{"path", hpsw}}, json{{"path", hpsw}, {"password", nullptr}},
                           json{{"path", hpsw}, {"password", ""}}}) {
    EXPECT_EQ(harness.call("inspect_archive", args), ok(kLocked)) << args;
  }
  // A missing file is a 7-Zip failure, answered as a rejection.
  auto broken = harness.call("inspect_archive", {{"path", folder.text("missing.zip")}});
  EXPECT_FALSE(broken.ok);
  EXPECT_TRUE(broken.body.starts_with("7-Zip failed: ")) << broken.body;
}

TEST_F(Inspection, MoreThanTwoThousandFilesAreTruncated) {
  std::map<std::string, std::string> files;
  // 2001 files, one above the 2000 entries a summary lists.
  for (int i = 0; i < 2001; ++i)
    files["f" + std::to_string(10000 + i) + ".txt"] = "x";
  const std::string many = folder.text("many.zip");
  make_zip(many, files);
  auto results = payloads(run_pass({many}, json::object(), 2), "inspect://result");
  ASSERT_EQ(results.size(), 1u);
  const auto& summary = results[0]["result"];
  // The counts cover every file, while the entries stop at 2000 and the summary is marked
  // truncated.
  EXPECT_EQ(summary["truncated"], true);
  EXPECT_EQ(summary["fileCount"], 2001);
  EXPECT_EQ(summary["entryCount"], 2001);
  EXPECT_EQ(summary["entries"].size(), 2000u);
  EXPECT_EQ(summary["extensions"], json::parse(R"([{"ext":"txt","count":2001}])"));
}

TEST_F(Inspection, AnEmptyListGivesOnlyDone) {
  // An empty path list emits only done, echoing the pass that was given.
  EXPECT_EQ(run_pass(json::array(), json::object(), 7),
            (std::vector<RecordedEvent>{
                {"inspect://done", R"({"pass":7,"total":0,"completed":0,"cancelled":false})"}}));
}

TEST_F(Inspection, AResultWhoseSendingFailedStillCounts) {
  // Every result emit fails from here on, so only done is recorded.
  harness.host->fail_emits_of("inspect://result");
  const std::string secret = secret_zip();
  // Both archives still count as completed although neither result was delivered.
  EXPECT_EQ(run_pass({secret, secret}, json::object(), 2),
            (std::vector<RecordedEvent>{
                {"inspect://done", R"({"pass":2,"total":2,"completed":2,"cancelled":false})"}}));
}

TEST_F(Inspection, AWorkerStopsAtAQueueLockMarkedFailed) {
  // A shared state built by hand, with one archive queued.
  PassShared shared;
  shared.inspect_pass = harness.state->inspect_pass;
  if (auto queue = shared.queue.lock()) (*queue)->push_back(secret_zip());
  // Throwing while holding the queue lock leaves it marked failed.
  std::thread([&] {
    try {
      auto held = shared.queue.lock();
      throw std::runtime_error("failed while holding the queue");
    } catch (const std::runtime_error&) {
    }
  }).join();
  // The worker, run directly on this thread, returns without emitting anything.
  inspection_worker(harness.host, shared);
  EXPECT_TRUE(harness.host->events().empty());
}

TEST(InspectionWorkers, CountIsBoundByPathsAndTheProcessorCap) {
  // The cap keeps small counts, stops at 8, and is 4 when the processor count is unknown (0).
  EXPECT_EQ(processor_cap(16), 8u);
  EXPECT_EQ(processor_cap(3), 3u);
  EXPECT_EQ(processor_cap(0), 4u);  // unknown
  EXPECT_EQ(inspection_worker_count(3, processor_cap(16)), 3u);
  EXPECT_EQ(inspection_worker_count(20, processor_cap(16)), 8u);
  EXPECT_EQ(inspection_worker_count(20, processor_cap(0)), 4u);
  // The worker count is the smaller of the path count and the cap, and at least one even with no
  // paths.
  EXPECT_EQ(inspection_worker_count(0, processor_cap(16)), 1u);
}

// Run by the test below, under taskset, which leaves this program a single processor.
TEST(InspectionWorkers, DISABLED_OnOneProcessorTheCapIsOne) {
  EXPECT_EQ(processor_cap(), 1u);
}

TEST(InspectionWorkers, TheCapCountsOnlyTheProcessorsTheProgramMayRunOn) {
  const auto taskset = platform::find_program("taskset");
  if (!taskset) GTEST_SKIP() << "taskset is not at hand";
  platform::Command command;
  command.program = *taskset;
  // Runs this same test binary pinned to processor 0, selecting only the disabled test.
  command.args = {"-c", "0", platform::path_to_utf8(platform::current_exe().value()),
                  "--gtest_also_run_disabled_tests",
                  "--gtest_filter=InspectionWorkers.DISABLED_OnOneProcessorTheCapIsOne"};
  const auto run = platform::run_and_collect(command);
  ASSERT_TRUE(run.ok()) << run.error().text();
  EXPECT_EQ(run->status, platform::ExitStatus{0}) << run->stdout_bytes;
  // The child must report exactly one test passed.
  EXPECT_NE(run->stdout_bytes.find("[  PASSED  ] 1 test."), std::string::npos) << run->stdout_bytes;
}

// A 7-Zip that waits at a gate before it runs: it marks each start, so that a test can change
// the current pass while archives are in hand, then opens the gate.
class GatedSevenZip {
 public:
  GatedSevenZip() {
    const auto script = folder_.path() / "7z-gated";
    // The script creates "started", polls every 10 ms until "open" exists, then runs the real
    // 7-Zip with the same arguments.
    write_file(script, "#!/bin/sh\n: > \"" + folder_.text("started") + "\"\nwhile [ ! -e \"" +
                           folder_.text("open") + "\" ]; do sleep 0.01; done\nexec \"" +
                           seven_zip().string() + "\" \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    // QUARVELIN_7Z points the program at the script for as long as this object lives.
    env_.emplace("QUARVELIN_7Z", script.string());
  }
  // Waits until some 7-Zip run of a pass is in hand.
  bool wait_for_a_start() const {
    const auto deadline = std::chrono::steady_clock::now() + host::testing::kWaitLimit;
    // Polls every 5 ms, giving up at the harness wait limit.
    while (!fs::exists(folder_.path() / "started")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void open() const { write_file(folder_.path() / "open", ""); }

 private:
  TempFolder folder_;
  std::optional<ScopedEnv> env_;
};

TEST_F(Inspection, ANewerPassCancelsTheOlderOneAndDropsItsLateResults) {
  const std::string plain = plain_zip();
  const std::string secret = secret_zip();
  GatedSevenZip gate;
  ASSERT_EQ(
      harness.call("inspect_archives",
                   {{"paths", {plain, secret, plain}}, {"passwords", json::object()}, {"pass", 4}}),
      ok("null"));
  // An archive of pass 4 is now held at the gate.
  ASSERT_TRUE(gate.wait_for_a_start());
  // Starting pass 5 while pass 4 is held cancels pass 4.
  ASSERT_EQ(harness.call("inspect_archives",
                         {{"paths", {secret}}, {"passwords", json::object()}, {"pass", 5}}),
            ok("null"));
  gate.open();
  ASSERT_TRUE(harness.host->wait_for_count("inspect://done", 2));

  auto events = harness.host->events();
  auto results = payloads(events, "inspect://result");
  // Only pass 5's result arrives; the results pass 4 produces after the gate opens are dropped.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["pass"], 5);
  EXPECT_EQ(results[0]["path"], secret);
  auto dones = payloads(events, "inspect://done");
  auto done_of = [&](int pass) {
    for (const auto& done : dones) {
      if (done["pass"] == pass) return done;
    }
    return json();
  };
  // Pass 4 reports its three paths, none completed, and cancelled.
  EXPECT_EQ(done_of(4), json::parse(R"({"pass":4,"total":3,"completed":0,"cancelled":true})"));
  EXPECT_EQ(done_of(5), json::parse(R"({"pass":5,"total":1,"completed":1,"cancelled":false})"));
  EXPECT_EQ(harness.state->inspect_pass->load(), 5u);  // a pass's end leaves it as it is
}

TEST_F(Inspection, CancelInspectEndsTheRunningPassOnly) {
  const std::string secret = secret_zip();
  GatedSevenZip gate;
  ASSERT_EQ(harness.call("inspect_archives",
                         {{"paths", {secret, secret}}, {"passwords", json::object()}, {"pass", 3}}),
            ok("null"));
  ASSERT_TRUE(gate.wait_for_a_start());
  // Storing zero ends pass 3 while its archive waits at the gate.
  ASSERT_EQ(harness.call("cancel_inspect"), ok("null"));
  gate.open();
  ASSERT_TRUE(harness.host->wait_for_count("inspect://done", 1));
  // Pass 3 ends cancelled with nothing completed and sends no result.
  EXPECT_EQ(harness.host->events(),
            (std::vector<RecordedEvent>{
                {"inspect://done", R"({"pass":3,"total":2,"completed":0,"cancelled":true})"}}));

  // A new pass after the cancel runs normally to completion.
  ASSERT_EQ(harness.call("inspect_archives",
                         {{"paths", {secret}}, {"passwords", json::object()}, {"pass", 6}}),
            ok("null"));
  ASSERT_TRUE(harness.host->wait_for_count("inspect://done", 2));
  auto dones = payloads(harness.host->events(), "inspect://done");
  EXPECT_EQ(dones.back(), json::parse(R"({"pass":6,"total":1,"completed":1,"cancelled":false})"));
}

}  // namespace
}  // namespace quarvelin::desktop::testing
