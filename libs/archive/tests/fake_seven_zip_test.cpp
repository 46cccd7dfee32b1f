// The engine's process paths against the stand-in 7-Zip: what the real one cannot be made to
// do, and (on Windows) what cannot be run here with the real one.
#include <gtest/gtest.h>

#include <algorithm>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

using testing::fake_calls;
using testing::fake_line;
using testing::Recorder;
using testing::TempDir;

// A "-slt" listing with CRLF line ends, entries parted by blank lines: a 10-byte file, a folder d
// and a 30-byte encrypted file inside it, as the expected entries in the first listing test show.
constexpr std::string_view kTwoFiles =
    "Path = a.txt\r\nSize = 10\r\nFolder = -\r\n\r\nPath = d\r\nFolder = +\r\n\r\n"
    "Path = d/b.txt\r\nSize = 30\r\nEncrypted = +\r\n";

// Each test gets its own folder; run sends one ZIP target to dir/"out" through the scripted
// program, and recorder keeps every progress report.
class FakeSevenZip : public ::testing::Test {
 protected:
  // A script whose listing shows two files and whose extraction does as given.
  std::filesystem::path script(std::string_view name, const std::string& extract_lines) {
    // The listing comes first and the given lines follow, so a script can still add to any key,
    // the listing's included.
    const auto path = dir / name;
    testing::write_file(path, fake_line("list.out", kTwoFiles) + extract_lines);
    return path;
  }
  ExtractSummary run(const std::filesystem::path& archive,
                     std::optional<std::string> password = std::nullopt) {
    ExtractPlan plan;
    plan.archives.push_back({archive, ArchiveFormat::zip, dir / "out", std::move(password)});
    return extract_plan(testing::fake_seven_zip(), plan, recorder.callback());
  }
  // Checks for exactly one whole-target failure, with no entry, no technical detail and nothing
  // succeeded, and returns its reason. With any other count it returns an empty string after a
  // recorded failure, so the caller's comparison fails as well.
  std::string only_reason(const ExtractSummary& summary) {
    EXPECT_EQ(summary.succeeded, 0u);
    if (summary.failed.size() != 1) {
      ADD_FAILURE() << "expected one failure";
      return {};
    }
    const auto& failure = summary.failed[0];
    EXPECT_EQ(failure.operation, "extract_archive");
    EXPECT_EQ(failure.entry, std::nullopt);
    EXPECT_EQ(failure.technical, std::nullopt);
    return failure.reason;
  }

  TempDir dir;
  Recorder recorder;
};

// An empty plan yields the default summary and not even the opening and closing reports.
TEST(ExtractPlan, APlanWithoutTargetsReportsNothing) {
  Recorder recorder;
  EXPECT_EQ(extract_plan(testing::fake_seven_zip(), ExtractPlan{}, recorder.callback()),
            ExtractSummary{});
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(FakeSevenZip, ListsThroughStandardInputWithoutThePasswordOnTheCommandLine) {
  const auto archive = script("a.zip", "");
  // The blanks around " s3cr3t " are trimmed: it reaches standard input as "s3cr3t\n".
  const auto listed = list_entries(testing::fake_seven_zip(), archive, " s3cr3t ");
  ASSERT_TRUE(listed.ok()) << archive_error_text(listed.error());
  EXPECT_EQ(*listed,
            (std::vector<ArchiveEntry>{
                {"a.txt", 10, false, false}, {"d", 0, true, false}, {"d/b.txt", 30, false, true}}));
  ASSERT_TRUE(list_entries(testing::fake_seven_zip(), archive, std::nullopt).ok());
  // An empty password behaves like none. The folder d is not counted, so a.txt and d/b.txt give
  // {"txt", 2}.
  const auto hist = extension_histogram(testing::fake_seven_zip(), archive, "");
  ASSERT_TRUE(hist.ok());
  EXPECT_EQ(*hist, (std::vector<ExtensionCount>{{"txt", 2}}));

  const auto calls = fake_calls(archive);
  ASSERT_EQ(calls.size(), 3u);
  // All three calls take the same arguments, so nothing of the password can be on the command
  // line.
  const std::vector<std::string> args = {"l",         "-slt", "-ba",
                                         "-sccUTF-8", "-spd", platform::path_to_utf8(archive)};
  for (const auto& call : calls)
    EXPECT_EQ(call.args, args);
  EXPECT_EQ(calls[0].stdin_bytes, "s3cr3t\n");
  EXPECT_EQ(calls[1].stdin_bytes, "__wovlatrik_tesqa__\n");
  EXPECT_EQ(calls[2].stdin_bytes, "__wovlatrik_tesqa__\n");
}

TEST_F(FakeSevenZip, ClassifiesListingFailures) {
  struct Case {
    std::string lines;
    std::string reason;
  };
  // Standard error is taken verbatim. Without it, the reason comes from the full report, which the
  // script falls back to the listing's keys for. The report's "ERRORS:" block keeps its lines up
  // to the next field. Password phrases are matched in any case and on either stream. An exit of
  // -1 reads as 255 on POSIX, where a status is eight bits.
  const Case cases[] = {
      {fake_line("list.exit", "2") + fake_line("list.err", "boom\n"),
       "7-Zip failed: list failed (status Some(2)): boom\n"},
      // Nothing on standard error: what 7-Zip's full report names, or that it names nothing.
      {fake_line("list.exit", "1"),
       "7-Zip failed: list failed (status Some(1)): 7-Zip gave no reason"},
      {fake_line("list.exit", "2") + fake_line("report.exit", "2") +
           fake_line("report.out",
                     "Listing archive: x\n--\nPath = x\nType = Rar5\nERRORS:\n"
                     "Headers Error\nPhysical Size = 185\n\n----------\nErrors: 1\n"),
       "7-Zip failed: list failed (status Some(2)): ERRORS:\nHeaders Error"},
      {fake_line("list.exit", "2") + fake_line("report.exit", "2") +
           fake_line("report.err", "ERROR: only here\n"),
       "7-Zip failed: list failed (status Some(2)): ERROR: only here\n"},
      {fake_line("list.exit", "2") + fake_line("list.err", "ERROR: WRONG PASSWORD"),
       "bad password"},
      // No password phrase on standard error: standard output is tested next.
      {fake_line("list.exit", "2") + fake_line("list.err", "ERROR: x") +
           fake_line("list.out", "Cannot open encrypted archive"),
       "bad password"},
      {fake_line("list.exit", "-1") + fake_line("list.err", "odd"),
       platform::is_windows() ? "7-Zip failed: list failed (status Some(-1)): odd"
                              : "7-Zip failed: list failed (status Some(255)): odd"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A separate script for each case keeps their call logs apart.
    const auto archive = dir / ("case" + std::to_string(n++) + ".zip");
    testing::write_file(archive, c.lines);
    const auto listed = list_entries(testing::fake_seven_zip(), archive, std::nullopt);
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(archive_error_text(listed.error()), c.reason);
  }
}

TEST_F(FakeSevenZip, AProgramThatCannotStartIsAnIoFailure) {
  const auto missing = dir / "no-such-7z";
  // Failing to start the program is an Io error, not a 7-Zip failure.
  const auto listed = list_entries(missing, dir / "a.zip", std::nullopt);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind, ArchiveErrorKind::Io);

  platform::Command command;
  command.program = missing;
  // Retrying a start that can never succeed ends with the same error a single start gives.
  const auto spawned = spawn_with_retry(command);
  ASSERT_FALSE(spawned.ok());
  const auto once = platform::spawn(command);
  ASSERT_FALSE(once.ok());
  EXPECT_EQ(spawned.error(), once.error());  // the last attempt's error

  ExtractPlan plan;
  plan.archives.push_back({dir / "a.zip", ArchiveFormat::zip, dir / "out", std::nullopt});
  // The whole target fails with an "io: " reason.
  const auto summary = extract_plan(missing, plan, recorder.callback());
  EXPECT_TRUE(only_reason(summary).starts_with("io: "));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));  // the listing failed first
  ASSERT_EQ(recorder.reports.size(), 2u);              // opening and closing only
}

TEST_F(FakeSevenZip, ExtractionSendsThePasswordOnStandardInputOnly) {
  const auto archive = script("p.zip", fake_line("extract.out", "Everything is Ok\n"));
  // Outer blanks are trimmed and the inner space is kept. A password of only blanks counts as
  // none.
  EXPECT_EQ(run(archive, "  pass word\t").succeeded, 1u);
  EXPECT_EQ(run(archive, std::nullopt).succeeded, 1u);
  EXPECT_EQ(run(archive, "   ").succeeded, 1u);

  // The third run, without a password like the second, reuses the second's listing.
  std::vector<std::string> listed_with, extracted_with;
  for (const auto& call : fake_calls(archive)) {
    ASSERT_FALSE(call.args.empty());
    (call.args[0] == "l" ? listed_with : extracted_with).push_back(call.stdin_bytes);
    for (const auto& arg : call.args) {
      EXPECT_EQ(arg.find("pass"), std::string::npos) << arg;
      EXPECT_FALSE(arg.starts_with("-p")) << arg;
    }
    // The console is UTF-8 and no path is a pattern, on every system.
    EXPECT_NE(std::find(call.args.begin(), call.args.end(), "-sccUTF-8"), call.args.end());
    EXPECT_NE(std::find(call.args.begin(), call.args.end(), "-spd"), call.args.end());
  }
  // Listings send the fixed line for no password, while an extraction without one sends nothing at
  // all.
  EXPECT_EQ(listed_with, (std::vector<std::string>{"pass word\n", "__wovlatrik_tesqa__\n"}));
  EXPECT_EQ(extracted_with, (std::vector<std::string>{"pass word\n", "", ""}));
  // A successful extraction creates the destination folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out"));
}

TEST_F(FakeSevenZip, ClassifiesExtractionFailuresFromStandardErrorOrTheOutputTail) {
  std::string many_lines;
  for (int i = 1; i <= 45; ++i)
    many_lines += "line " + std::to_string(i) + "  \n";
  std::string tail = "line 6";
  for (int i = 7; i <= 45; ++i)
    tail += "\nline " + std::to_string(i);
  struct Case {
    std::string lines;
    std::string reason;
  };
  const Case cases[] = {
      // exit 1 with only standard output: its last 40 other lines, no percent or entry lines
      {fake_line("extract.exit", "1") +
           fake_line("extract.out", " 5%\b\b\b\b- a.txt\n" + many_lines + " 90%\b\b\b\b"),
       "7-Zip failed: " + tail},
      // a failure that says nothing at all
      {fake_line("extract.exit", "2"), "7-Zip failed: "},
      // blank standard error gives way to the tail; the last line needs no line end
      {fake_line("extract.exit", "2") + fake_line("extract.err", " \n\t\n") +
           fake_line("extract.out", "Sub items Errors: 1\nERROR: disk full"),
       "7-Zip failed: Sub items Errors: 1\nERROR: disk full"},
      // an over-long line keeps its first 4,096 bytes
      {fake_line("extract.exit", "2") +
           fake_line("extract.out", std::string(5000, 'x') + "\nnext\n"),
       "7-Zip failed: " + std::string(4096, 'x') + "\nnext"},
      // standard error, untrimmed, wins over the tail
      {fake_line("extract.exit", "255") + fake_line("extract.out", "noise\n") +
           fake_line("extract.err", "\nBreak signaled\n"),
       "7-Zip failed: \nBreak signaled\n"},
      {fake_line("extract.exit", "2") +
           fake_line("extract.err", "ERROR: Wrong password : d/b.txt\n"),
       "bad password"},
      // given no password, 7-Zip asked for one and met the end of its input
      {fake_line("extract.exit", "255") +
           fake_line("extract.out", "- s.txt\nEnter password (will not be echoed):\n") +
           fake_line("extract.err", "\nBreak signaled\n"),
       "bad password"},
      {fake_line("extract.exit", "2") +
           fake_line("extract.out", "Can not open encrypted archive? no: Encrypted archive\n"),
       "bad password"},
  };
  // n starts at 1 and names both the script and the failing case.
  int n = 0;
  for (const auto& c : cases) {
    const auto archive = script(std::to_string(++n) + ".zip", c.lines);
    EXPECT_EQ(only_reason(run(archive)), c.reason) << n;
  }
}

TEST_F(FakeSevenZip, AFilterGivesANameWithACarriageReturnAsAnArgumentAndCountsIt) {
  // Three entries: "cr\rname.txt" of 10 bytes, ok.txt of 65,536 bytes, and skip.bin, which the
  // filter leaves out. The filter "TXT" still matches the lower-case extension.
  const auto archive = dir / "cr.zip";
  testing::write_file(archive, fake_line("list.out",
                                         "Path = cr\rname.txt\nSize = 10\n\n"
                                         "Path = ok.txt\nSize = 65536\n\nPath = skip.bin\n") +
                                   fake_line("extract.out", "- ok.txt\n100%\n"));
  ExtractPlan plan;
  plan.extensions = std::vector<std::string>{"TXT"};
  plan.archives.push_back({archive, ArchiveFormat::zip, dir / "out", std::nullopt});
  // This 7-Zip writes nothing: the file it did not announce is not in the destination.
  const auto summary = extract_plan(testing::fake_seven_zip(), plan, recorder.callback());
  ASSERT_EQ(summary.failed.size(), 1u);
  EXPECT_EQ(summary.failed[0].reason,
            "1 selected file was not extracted: 7-Zip does not find it by its listed name: "
            "cr\rname.txt");
  const auto calls = fake_calls(archive);
  ASSERT_EQ(calls.size(), 2u);
  // The line-based include list holds only ok.txt, because a carriage return cannot sit in one of
  // its lines; that name goes as an "-i!" argument instead.
  EXPECT_EQ(calls[1].include_list, "ok.txt\n");
  const auto& args = calls[1].args;
  // Besides the console and pattern switches, the list's charset is set to UTF-8, and the "-i@"
  // list file is gone once the run ends.
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(std::vector(args.begin() + 6, args.begin() + 8),
            (std::vector<std::string>{"-sccUTF-8", "-spd"}));
  EXPECT_EQ(args[9], "-scsUTF-8");
  EXPECT_FALSE(std::filesystem::exists(platform::path_from_utf8(args[10].substr(3))));
  EXPECT_EQ(args[11], "-i!cr\rname.txt");
  // T = 2 and B = 65,546: at 100 % with one file seen, all bytes and no whole file are done.
  ASSERT_EQ(recorder.reports.size(), 4u);
  // Here T = 2 files and B = 10 + 65,536 = 65,546 bytes. At 100 %, the fraction is 65,546 / (2 ×
  // 65,536 + 65,546), about 0.333.
  EXPECT_FLOAT_EQ(recorder.reports[2].fraction, 65546.0f / (2 * 65536.0f + 65546.0f));
}

TEST_F(FakeSevenZip, NamesThatAreNotUnicodeTravelAsArgumentsOrAreReported) {
  // POSIX arguments are bytes and carry such a name exactly, up to a budget; Windows ones are
  // UTF-16 and cannot. A chosen file that 7-Zip cannot be asked for fails the target by name.
  std::string listing = "Path = good.txt\nSize = 4\n\nPath = bad\xff.txt\nSize = 3\n\n";
  for (int i = 0; i < 300; ++i)
    listing += "Path = " + std::string(1000, 'x') + std::to_string(i) + "\xfe.txt\n\n";
  const auto archive = dir / "raw.zip";
  testing::write_file(
      archive, fake_line("list.out", listing) + fake_line("extract.out", "- good.txt\n100%\n"));
  ExtractPlan plan;
  plan.extensions = std::vector<std::string>{"txt"};
  plan.archives.push_back({archive, ArchiveFormat::zip, dir / "out", std::nullopt});
  const auto summary = extract_plan(testing::fake_seven_zip(), plan, recorder.callback());
  const auto calls = fake_calls(archive);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].include_list, "good.txt\n");
  // Counts the names passed one by one as arguments.
  const auto given = std::count_if(calls[1].args.begin(), calls[1].args.end(),
                                   [](const std::string& arg) { return arg.starts_with("-i!"); });
  // T and B count only what 7-Zip is asked for: at 100 %, B of T × 65,536 + B units.
  const std::uint64_t files = 1 + static_cast<std::uint64_t>(given);
  // bad\xff.txt is the first argument whenever any name is given, so its 3 bytes join good.txt's
  // 4; the long names add no bytes.
  const std::uint64_t bytes = given > 0 ? 7 : 4;
  ASSERT_EQ(recorder.reports.size(), 4u);
  EXPECT_FLOAT_EQ(recorder.reports[2].fraction,
                  static_cast<float>(bytes / (files * 65536.0 + bytes)));
  const std::string fffd = "\xEF\xBF\xBD";
  if (platform::is_windows()) {
    EXPECT_EQ(given, 0);
    // The first five names are listed, their invalid bytes shown as fffd; the other 301 − 5 = 296
    // are only counted.
    EXPECT_EQ(only_reason(summary),
              "301 selected files were not extracted: 7-Zip cannot be given their names: bad" +
                  fffd + ".txt, " + std::string(1000, 'x') + "0" + fffd + ".txt, " +
                  std::string(1000, 'x') + "1" + fffd + ".txt, " + std::string(1000, 'x') + "2" +
                  fffd + ".txt, " + std::string(1000, 'x') + "3" + fffd + ".txt and 296 more");
  } else {
    EXPECT_EQ(calls[1].args.at(11), "-i!bad\xff.txt");
    // Past the budget, the names left over fail the target by count.
    EXPECT_GT(given, 200);
    const auto reason = only_reason(summary);
    EXPECT_TRUE(reason.starts_with(std::to_string(301 - given) +
                                   " selected files were not "
                                   "extracted: 7-Zip cannot be given their names: "))
        << reason;
  }
}

TEST_F(FakeSevenZip, ReportsProgressFromBackspaceErasedOutput) {
  // Percent fields are erased with backspaces and blanks before each "- NAME" entry line, as a
  // terminal would show them.
  const auto archive = script(
      "g.zip", fake_line("extract.out",
                         "\n  0%\b\b\b\b    \b\b\b\b- a.txt\n 25% 1\b\b\b\b\b\b      \b\b\b\b\b\b"
                         "- d/\n 25% 1\b\b\b\b\b\b      \b\b\b\b\b\b- d/b.txt\n"
                         "100% 2\b\b\b\b\b\b      \b\b\b\b\b\bEverything is Ok\n"));
  // A clock that moves 1 s per reading: no report is thinned away.
  auto now = std::chrono::steady_clock::time_point{};
  ExtractPlan plan;
  plan.archives.push_back({archive, ArchiveFormat::zip, dir / "out", std::nullopt});
  const auto summary = extract_plan(testing::fake_seven_zip(), plan, recorder.callback(), [&] {
    now += std::chrono::seconds(1);
    return now;
  });
  EXPECT_EQ(summary.succeeded, 1u);
  // Pairs each report's current entry with its fraction, for comparison as rows.
  std::vector<std::pair<std::optional<std::string>, float>> seen;
  for (const auto& r : recorder.reports)
    seen.emplace_back(r.current_entry, r.fraction);
  // T = 2 files, B = 40 bytes: den = 131,112.
  using Row = std::pair<std::optional<std::string>, float>;
  // Only files count: T = 2 and B = 10 + 30 = 40, so den = 2 × 65,536 + 40. The folder d/ adds
  // nothing, and the closing report is exactly 1.
  EXPECT_EQ(seen, (std::vector<Row>{
                      {std::nullopt, 0.0f},
                      {"a.txt", 0.0f},
                      {"a.txt", static_cast<float>(10.0 / 131112)},
                      {"d/", static_cast<float>(10.0 / 131112)},
                      {"d/b.txt", static_cast<float>((65536 + 10.0) / 131112)},
                      {"d/b.txt", static_cast<float>((65536 + 40.0) / 131112)},
                      {std::nullopt, 1.0f},
                  }));
}

TEST_F(FakeSevenZip, WhatOthersWriteIntoTheDestinationDuringARunStays) {
  // While 7-Zip runs, a download finishes into the destination and the user makes a folder
  // there; the run, failed or not, leaves them as they are.
  const auto out = dir / "out";
  // A file of the user's already sits where the archive's d/b.txt belongs.
  testing::write_file(out / "d/b.txt", "mine");
  // Absolute paths, so the script writes these straight into the destination, as another program
  // would.
  const auto others =
      fake_line("extract.write", platform::path_to_utf8(out / "download.bin") + "\tfinished\n" +
                                     platform::path_to_utf8(out / "new/x") + "\tx\n");
  // What 7-Zip wrote of its own: a whole a.txt, and d/b.txt cut off by the wrong password.
  const auto own = fake_line("extract.write", "a.txt\tAAAAAAAAAA\nd/b.txt\t\n");
  const auto failing =
      script("wrong.zip", others + own + fake_line("extract.exit", "2") +
                              fake_line("extract.err", "ERROR: Wrong password : d/b.txt\n"));
  EXPECT_EQ(only_reason(run(failing, "p")), "bad password");
  const std::set<std::string> theirs = {"d/", "d/b.txt", "download.bin", "new/", "new/x"};
  // The failed run leaves neither a.txt nor the cut-off d/b.txt in the destination, while
  // everything written by others stays.
  EXPECT_EQ(testing::tree_of(out), theirs);
  EXPECT_EQ(testing::read_file(out / "d/b.txt"), "mine");

  std::filesystem::remove_all(out / "new");
  const auto good =
      script("good.zip", others + fake_line("extract.write", "a.txt\tAAAAAAAAAA\nd/b.txt\t" +
                                                                 std::string(30, 'B') + "\n"));
  // The clash with the user's d/b.txt is settled under the default policy by a numbered copy,
  // d/b_1.txt.
  EXPECT_EQ(run(good, "p"), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(testing::tree_of(out), (std::set<std::string>{"a.txt", "d/", "d/b.txt", "d/b_1.txt",
                                                          "download.bin", "new/", "new/x"}));
  EXPECT_EQ(testing::read_file(out / "d/b_1.txt"), std::string(30, 'B'));
}

TEST_F(FakeSevenZip, SkipAsks7ZipOnlyForTheNamesTheDestinationLacks) {
  const auto archive = script(
      "skip.zip", fake_line("extract.write", "a.txt\t" + std::string(10, 'A') + "\nd/b.txt\t" +
                                                 std::string(30, 'B') + "\n"));
  const auto out = dir / "out";
  testing::write_file(out / "a.txt", "mine");
  // The call log also holds listings; only the "x" calls are kept.
  const auto extractions = [&] {
    std::vector<testing::FakeCall> calls;
    for (auto& call : fake_calls(archive)) {
      if (call.args.front() == "x") calls.push_back(std::move(call));
    }
    return calls;
  };
  for (const bool filtered : {false, true}) {
    // Removing d each pass makes d/b.txt missing again, while a.txt stays in place.
    std::filesystem::remove_all(out / "d");
    ExtractPlan plan;
    plan.conflict = ConflictPolicy::skip;
    if (filtered) plan.extensions = std::vector<std::string>{"txt"};
    plan.archives.push_back({archive, ArchiveFormat::zip, out, std::nullopt});
    EXPECT_EQ(extract_plan(testing::fake_seven_zip(), plan, recorder.callback()),
              (ExtractSummary{1, {}, 0}));
    const auto call = extractions().back();
    if (filtered) {
      // When filtered, the names wanted are listed outright, so no skip list is needed.
      // Unfiltered, the names already present are excluded.
      EXPECT_EQ(call.include_list, "d/b.txt\n");
      EXPECT_EQ(call.skip_list, std::nullopt);
    } else {
      EXPECT_EQ(call.skip_list, "a.txt\n");
    }
    EXPECT_EQ(testing::read_file(out / "a.txt"), "mine");
    EXPECT_EQ(testing::read_file(out / "d/b.txt"), std::string(30, 'B'));

    // Every name is there now: 7-Zip is not started at all.
    const std::size_t before = extractions().size();
    EXPECT_EQ(extract_plan(testing::fake_seven_zip(), plan, recorder.callback()),
              (ExtractSummary{1, {}, 0}));
    EXPECT_EQ(extractions().size(), before);
  }
}

}  // namespace
}  // namespace quarvelin::archive
