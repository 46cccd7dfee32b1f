// Without a 7-Zip anywhere: inspections and extractions report the engine's not-found text.
#include <gtest/gtest.h>

#include "support.hpp"

namespace quarvelin::desktop::testing {
namespace {

const std::string kNotFound = "7-Zip tool not found (install 7-Zip or place 7z.exe beside 7z.dll)";

// Members are built in order, so folder exists before QUARVELIN_7Z is pointed at a path inside it,
// and PATH is emptied before the harness starts.
class MissingSevenZip : public ::testing::Test {
 protected:
  TempFolder folder;
  ScopedEnv seven_zip_env{"QUARVELIN_7Z", folder.text("nothing")};
  ScopedEnv path_env{"PATH", ""};
  Harness harness;
};

TEST_F(MissingSevenZip, ExtractionSendsOnlyTheStartFailure) {
  json plan = {
      {"archives",
       {{{"path", folder.text("a.zip")}, {"format", "zip"}, {"destination", folder.text("out")}}}},
      {"conflict", "rename"}};
  // start_extract answers null at once; the engine's failure arrives only as the finished event.
  ASSERT_EQ(harness.call("start_extract", {{"plan", plan}}), ok("null"));
  ASSERT_TRUE(harness.host->wait_for_count("extract://finished", 1));
  // The lone failure names operation start and archive ?, with nothing succeeded or healed.
  EXPECT_EQ(harness.host->events(),
            (std::vector<host::testing::RecordedEvent>{
                {"extract://finished",
                 R"({"succeeded":0,"failed":[{"archive":"?","entry":null,"operation":"start",)"
                 R"("reason":")" +
                     kNotFound + R"(","technical":null}],"healed":0})"}}));
}

TEST_F(MissingSevenZip, EveryArchiveOfAPassFails) {
  const std::string a = folder.text("a.zip");
  ASSERT_EQ(harness.call("inspect_archives",
                         {{"paths", {a, a}}, {"passwords", json::object()}, {"pass", 1}}),
            ok("null"));
  ASSERT_TRUE(harness.host->wait_for_count("inspect://done", 1));
  // Both paths of the pass get their own result, even though they are equal, each carrying pass 1
  // and the not-found text.
  auto results = harness.host->events_named("inspect://result");
  ASSERT_EQ(results.size(), 2u);
  for (const auto& result : results) {
    EXPECT_EQ(result.payload,
              R"({"pass":1,"path":")" + a + R"(","result":null,"error":")" + kNotFound + R"("})");
  }
  // A single inspection is rejected with the same text instead of sending an event.
  EXPECT_EQ(harness.call("inspect_archive", {{"path", a}}), rejected(kNotFound));
}

}  // namespace
}  // namespace quarvelin::desktop::testing
