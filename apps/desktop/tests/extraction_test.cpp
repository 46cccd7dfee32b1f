// Extraction jobs with the real 7-Zip: the events of a whole job, failures, filters and two
// jobs at once.
#include "commands/extraction.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace quarvelin::desktop::testing {
namespace {

using host::testing::RecordedEvent;

// One plan entry: a ZIP archive and the folder to extract it into.
json target(const std::string& archive, const std::string& destination) {
  return {{"path", archive}, {"format", "zip"}, {"destination", destination}};
}

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.zip holds a file, a folder entry and a file inside that folder; b.zip holds one file.
    make_zip(a_zip, {{"x.txt", "x"}, {"y/", ""}, {"y/z.md", "zz"}});
    make_zip(b_zip, {{"w.txt", "www"}});
  }

  // Starts the plan and waits until `jobs` jobs have finished.
  std::vector<RecordedEvent> extract(const json& plan, std::size_t jobs = 1) {
    EXPECT_EQ(harness.call("start_extract", {{"plan", plan}}), ok("null"));
    // wait_for_count counts finished events over the whole harness, so a test that extracts again
    // passes the running total rather than 1.
    EXPECT_TRUE(harness.host->wait_for_count("extract://finished", jobs));
    return harness.host->events();
  }

  // Members are initialised in declaration order, so folder must come before a_zip and b_zip,
  // which take their paths from it.
  TempFolder folder;
  const std::string a_zip = folder.text("a.zip");
  const std::string b_zip = folder.text("b.zip");
  Harness harness;
};

TEST_F(Extraction, AJobReportsEachArchiveThenFinishes) {
  const std::string out_a = folder.text("out/a");
  const std::string out_b = folder.text("out/b");
  auto events =
      extract({{"archives", {target(a_zip, out_a), target(b_zip, out_b)}}, {"conflict", "rename"}});

  // At least an opening and a closing report for each of the two archives, plus the finished
  // event.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events.back(),
            (RecordedEvent{"extract://finished", R"({"succeeded":2,"failed":[],"healed":0})"}));
  events.pop_back();
  // The first report: archive 0 of 2, no entry yet, nothing done, total bytes unknown and fraction
  // 0.
  EXPECT_EQ(events.front().payload,
            R"({"archive_index":0,"archives_total":2,"current_archive":")" + a_zip +
                R"(","current_entry":null,"bytes_done":0,"bytes_total":null,"fraction":0.0})");

  // Per archive: an opening report, the run's reports, a closing report.
  std::vector<json> opening, closing;
  float last_fraction = 0;
  // A report opens an archive when its index differs from the previous report's, and closes it
  // when it differs from the next one's. The fraction must never fall from one report to the next.
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(events[i].name, "extract://progress");
    auto progress = json::parse(events[i].payload);
    EXPECT_GE(progress["fraction"].get<float>(), last_fraction);
    last_fraction = progress["fraction"].get<float>();
    bool first =
        i == 0 || json::parse(events[i - 1].payload)["archive_index"] != progress["archive_index"];
    bool last = i + 1 == events.size() ||
                json::parse(events[i + 1].payload)["archive_index"] != progress["archive_index"];
    if (first) opening.push_back(progress);
    if (last) closing.push_back(progress);
  }
  ASSERT_EQ(opening.size(), 2u);
  ASSERT_EQ(closing.size(), 2u);
  // With two archives each takes half: archive 0 spans 0 to 0.5 and archive 1 spans 0.5 to 1.
  const float fractions[][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(opening[i]["current_entry"], nullptr);
    EXPECT_EQ(closing[i]["current_entry"], nullptr);
    EXPECT_EQ(opening[i]["fraction"].get<float>(), fractions[i][0]);
    EXPECT_EQ(closing[i]["fraction"].get<float>(), fractions[i][1]);
    EXPECT_EQ(closing[i]["current_archive"], i == 0 ? a_zip : b_zip);
  }
  // The file inside the folder entry lands under its folder path.
  EXPECT_EQ(read_file(fs::path(out_a) / "y/z.md"), "zz");
  EXPECT_EQ(read_file(fs::path(out_b) / "w.txt"), "www");
}

TEST_F(Extraction, FailuresTravelInTheSummary) {
  const std::string broken = folder.text("broken.zip");
  write_file(broken, "not an archive");
  const std::string secret = folder.text("secret.zip");
  // The archive is protected with "right", while the plan gives "wrong".
  make_zip(secret, {{"s.txt", "s"}}, "right");
  json wrong = target(secret, folder.text("out/s"));
  wrong["password"] = "wrong";
  auto events =
      extract({{"archives",
                {target(broken, folder.text("out/x")), wrong, target(a_zip, folder.text("out/a"))}},
               {"conflict", "overwrite"},
               {"extensions", nullptr}});
  // Of the three archives only a.zip succeeds; the failures appear in plan order, the broken file
  // first and the wrong password second.
  auto summary = json::parse(events.back().payload);
  EXPECT_EQ(summary["succeeded"], 1);
  ASSERT_EQ(summary["failed"].size(), 2u);
  auto first = summary["failed"][0];
  // The reason carries 7-Zip's own text after a fixed prefix, so only its start is checked before
  // the remaining fields are compared.
  EXPECT_TRUE(first["reason"].get<std::string>().starts_with("7-Zip failed: ")) << first;
  first.erase("reason");
  EXPECT_EQ(first, json({{"archive", broken},
                         {"entry", nullptr},
                         {"operation", "extract_archive"},
                         {"technical", nullptr}}));
  // A wrong password gives the plain reason "bad password" and no technical detail.
  EXPECT_EQ(summary["failed"][1], json({{"archive", secret},
                                        {"entry", nullptr},
                                        {"operation", "extract_archive"},
                                        {"reason", "bad password"},
                                        {"technical", nullptr}}));
}

TEST_F(Extraction, FilterAndEmptyPlans) {
  // An empty list selects nothing and still counts the archive; no list extracts everything.
  const std::string none = folder.text("out/none");
  auto events = extract(
      {{"archives", {target(a_zip, none)}}, {"conflict", "skip"}, {"extensions", json::array()}});
  EXPECT_EQ(events.back().payload, R"({"succeeded":1,"failed":[],"healed":0})");
  EXPECT_FALSE(fs::exists(fs::path(none) / "x.txt"));

  const std::string md = folder.text("out/md");
  // The filter "MD" selects "z.md", so extensions match in any letter case. The count is 2 because
  // the first job's finished event is still recorded.
  extract({{"archives", {target(a_zip, md)}}, {"conflict", "skip"}, {"extensions", {"MD"}}}, 2);
  EXPECT_TRUE(fs::exists(fs::path(md) / "y/z.md"));
  EXPECT_FALSE(fs::exists(fs::path(md) / "x.txt"));

  const auto before = harness.host->events().size();
  // An empty plan emits only its finished event, with every count zero.
  events = extract({{"archives", json::array()}, {"conflict", "rename"}}, 3);
  ASSERT_EQ(events.size(), before + 1);
  EXPECT_EQ(events.back(),
            (RecordedEvent{"extract://finished", R"({"succeeded":0,"failed":[],"healed":0})"}));
}

TEST_F(Extraction, TwoJobsAtOnceEachFinishAndCancelDoesNotStopThem) {
  const std::string out_a = folder.text("out/a");
  const std::string out_b = folder.text("out/b");
  ASSERT_EQ(harness.call("start_extract",
                         {{"plan", {{"archives", {target(a_zip, out_a)}}, {"conflict", "skip"}}}}),
            ok("null"));
  ASSERT_EQ(harness.call("start_extract",
                         {{"plan", {{"archives", {target(b_zip, out_b)}}, {"conflict", "skip"}}}}),
            ok("null"));
  // Cancelling while both jobs run still lets each finish its one archive.
  EXPECT_EQ(harness.call("cancel_extract"), ok("null"));
  ASSERT_TRUE(harness.host->wait_for_count("extract://finished", 2));
  for (const auto& finished : harness.host->events_named("extract://finished")) {
    EXPECT_EQ(finished.payload, R"({"succeeded":1,"failed":[],"healed":0})");
  }
  EXPECT_EQ(read_file(fs::path(out_a) / "x.txt"), "x");
  EXPECT_EQ(read_file(fs::path(out_b) / "w.txt"), "www");
}

}  // namespace
}  // namespace quarvelin::desktop::testing
