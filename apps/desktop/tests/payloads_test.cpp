/*
 * Pins the exact JSON text that the payload writers produce for numbers, strings, extraction
 * progress and summaries, and inspection results. It also checks summary_of, which turns an entry
 * list into the summary those payloads carry. Key order is part of each expected string, so the
 * writers must emit keys in a fixed order.
 */
#include "commands/payloads.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "commands/json_text.hpp"

namespace quarvelin::desktop {
namespace {

// Floats are written with the fewest digits that read back as the same float, so one third gives
// 0.33333334. Whole values keep a .0, and NaN and infinity become null.
TEST(Payloads, FractionIsTheShortestTextOfTheFloat) {
  const std::pair<float, const char*> cases[] = {
      {0.5f, "0.5"},
      {1.0f / 3.0f, "0.33333334"},
      {0.0f, "0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {0.7f, "0.7"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(json_number(value), text) << value;
}

// The reference is nlohmann's dump with bad UTF-8 replaced. So invalid and cut-off sequences, DEL,
// and every control byte from 0 to 0x1F must come out just as that library writes them.
TEST(Payloads, StringsAreWrittenAsTheJsonLibraryWritesThem) {
  std::vector<std::string> texts = {
      "",         "plain/path.txt", "quote \" and \\ back", "caf\xC3\xA9 \xF0\x9F\x98\x80",
      "del \x7F", "bad \xFF byte",  "cut \xE2\x82",         "\xC0\xAF"};
  for (int c = 0; c < 0x20; ++c)
    texts.push_back("a" + std::string(1, static_cast<char>(c)) + "b");
  for (const auto& text : texts) {
    EXPECT_EQ(json_string(text),
              nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << text;
  }
}

TEST(Payloads, ProgressKeysInOrder) {
  archive::ExtractProgress opening{0, 2, "/in/a \"b\".zip", std::nullopt, 0, std::nullopt, 0.0f};
  EXPECT_EQ(progress_json(opening),
            R"({"archive_index":0,"archives_total":2,"current_archive":"/in/a \"b\".zip",)"
            R"("current_entry":null,"bytes_done":0,"bytes_total":null,"fraction":0.0})");
  // Non-ASCII text such as ü is written as it is, not escaped; a missing entry or total becomes
  // null.
  archive::ExtractProgress during{1, 3, "/in/ü.zip", "dir/f.txt", 0, std::nullopt, 0.5f};
  EXPECT_EQ(progress_json(during),
            R"({"archive_index":1,"archives_total":3,"current_archive":"/in/ü.zip",)"
            R"("current_entry":"dir/f.txt","bytes_done":0,"bytes_total":null,"fraction":0.5})");
}

TEST(Payloads, SummaryWithFailuresInOrder) {
  archive::ExtractSummary summary{
      1,
      {{"/in/bad.zip", std::nullopt, "extract_archive", "bad password", std::nullopt},
       {"?", std::nullopt, "start", "7-Zip failed: x", std::nullopt}},
      3};
  EXPECT_EQ(summary_json(summary),
            R"({"succeeded":1,"failed":[)"
            R"({"archive":"/in/bad.zip","entry":null,"operation":"extract_archive",)"
            R"("reason":"bad password","technical":null},)"
            R"({"archive":"?","entry":null,"operation":"start","reason":"7-Zip failed: x",)"
            R"("technical":null}],"healed":3})");
  EXPECT_EQ(summary_json({}), R"({"succeeded":0,"failed":[],"healed":0})");
}

// json_string replaces bad bytes, but a summary holding a path that is not valid UTF-8 is not
// written at all.
TEST(Payloads, SummaryWithANonUnicodePathIsNotWritten) {
  archive::ExtractSummary summary{0, {{std::string("/in/\xff.zip"), {}, "x", "y", {}}}, 0};
  EXPECT_EQ(summary_json(summary), std::nullopt);
}

// Inspection keys mix snake and camel case, as in entryCount and fileCount, and a missing result
// or error is written as null.
TEST(Payloads, InspectionPayloads) {
  ArchiveSummary summary{true, {{"txt", 2}}, 3, {{"a.txt", 5}, {"b.TXT", 0}}, false, 2};
  EXPECT_EQ(inspect_result_json({4, "/in/a.zip", summary, std::nullopt}),
            R"({"pass":4,"path":"/in/a.zip","result":{"encrypted":true,)"
            R"("extensions":[{"ext":"txt","count":2}],"entryCount":3,)"
            R"("entries":[{"path":"a.txt","size":5},{"path":"b.TXT","size":0}],)"
            R"("truncated":false,"fileCount":2},"error":null})");
  EXPECT_EQ(inspect_result_json({4, "/in/b.zip", std::nullopt, "bad"}),
            R"({"pass":4,"path":"/in/b.zip","result":null,"error":"bad"})");
  EXPECT_EQ(archive_summary_json({}),
            R"({"encrypted":false,"extensions":[],"entryCount":0,"entries":[],)"
            R"("truncated":false,"fileCount":0})");
  EXPECT_EQ(inspect_done_json({4, 3, 2, true}),
            R"({"pass":4,"total":3,"completed":2,"cancelled":true})");
}

// Folders count in entry_count but not in file_count or the preview. One flagged folder is enough
// to mark the summary encrypted.
TEST(Summary, CountsFilesFoldersAndThePreviewLimit) {
  using archive::ArchiveEntry;
  std::vector<ArchiveEntry> folders = {{"a", 0, true, false}, {"a/b", 0, true, true}};
  EXPECT_EQ(summary_of(folders, {}), (ArchiveSummary{true, {}, 2, {}, false, 0}));

  std::vector<ArchiveEntry> entries = {{"d", 0, true, false}};
  for (std::size_t i = 0; i < kPreviewLimit; ++i) {
    entries.push_back({"d/" + std::to_string(i), i, false, false});
  }
  auto full = summary_of(entries, {{"", 1}});
  EXPECT_EQ(full.entries.size(), kPreviewLimit);
  EXPECT_FALSE(full.truncated);
  EXPECT_FALSE(full.encrypted);
  EXPECT_EQ(full.entry_count, kPreviewLimit + 1);

  // This adds one file more than kPreviewLimit. The preview keeps the first kPreviewLimit files,
  // ending at d/1999, and sets truncated, while file_count still counts them all.
  entries.push_back({"d/last", 9, false, false});
  auto over = summary_of(entries, {});
  EXPECT_EQ(over.entries.size(), kPreviewLimit);
  EXPECT_EQ(over.entries.back().path, "d/1999");
  EXPECT_TRUE(over.truncated);
  EXPECT_EQ(over.file_count, kPreviewLimit + 1);
}

}  // namespace
}  // namespace quarvelin::desktop
