/*
 * Checks the extraction layer's helpers against fixed inputs: parsing 7-Zip's progress lines,
 * filtering by extension, Windows extended-length prefixes, building the 7z command, writing the
 * include list and its temporary file, and weighing progress fractions. The last three tests drive
 * OutputFollower, which turns 7-Zip's piped output into progress reports thinned to one per 120
 * ms. Those tests move time by hand through ManualClock and collect each report through a Recorder
 * callback.
 */
#include <gtest/gtest.h>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

using namespace std::chrono_literals;
using Kind = ProgressLine::Kind;
using testing::Recorder;

// A default ProgressLine means the line is not recognised. Percents above 100 clamp to 100, but a
// value past 4294967295 is rejected instead of wrapping. An entry needs "- " and at least one more
// character, and only the one blank after the dash goes, so "-  two blanks" keeps a leading space.
// A line such as " 12% 3 - a.txt" reads as a percent, not an entry.
TEST(ProgressLineParser, ReadsEntriesAndPercents) {
  struct Case {
    const char* line;
    ProgressLine want;
  };
  const Case cases[] = {
      {"45%", {Kind::Percent, {}, 45}},
      {"  12% 3 - a.txt", {Kind::Percent, {}, 12}},
      {"250%", {Kind::Percent, {}, 100}},
      {"007%", {Kind::Percent, {}, 7}},
      {"4294967295%", {Kind::Percent, {}, 100}},
      {"4294967296%", {}},
      {"12 %", {}},
      {"%", {}},
      {"12", {}},
      {"x12%", {}},
      {"-x", {}},
      {"- ", {}},
      {"-", {}},
      {"\t- name ", {Kind::Entry, "name", 0}},
      {"- src/sub/", {Kind::Entry, "src/sub/", 0}},
      {"-  two blanks", {Kind::Entry, " two blanks", 0}},
      {"\xc2\xa0"
       "5%",
       {}},  // only blanks and tabs are trimmed
      {"Everything is Ok", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_progress_line(c.line), c.want) << c.line;
}

// Normalizing trims blanks, drops every leading dot and lowercases, so " .JPG " gives "jpg" and
// "." gives the empty string.
TEST(ExtensionFilter, NormalizesAndSelectsInOrder) {
  EXPECT_EQ(normalize_extension(" .JPG "), "jpg");
  EXPECT_EQ(normalize_extension("..jpg"), "jpg");
  EXPECT_EQ(normalize_extension("tar.gz"), "tar.gz");
  EXPECT_EQ(normalize_extension("."), "");
  EXPECT_EQ(normalize_extension(""), "");

  const std::vector<std::string> names = {"a.JPG",  "b.png",  "c.tar.gz", "notes.",
                                          "README", "d/.jpg", "a.JPG",    "dir.jpg/e.txt"};
  using Names = std::vector<std::string>;
  // Selection keeps input order and duplicates. Only the last suffix counts, so "c.tar.gz" matches
  // "gz" while the filter "tar.gz" selects nothing. "d/.jpg" and "dir.jpg/e.txt" do not match
  // "jpg".
  EXPECT_EQ(select_by_extension(names, {" .jpg", "JPG", "gz"}),
            (Names{"a.JPG", "c.tar.gz", "a.JPG"}));
  EXPECT_EQ(select_by_extension(names, {"tar.gz"}), Names{});
  // The filter "." normalizes to empty and picks only the name ending in a bare dot, not "README",
  // which has no dot.
  EXPECT_EQ(select_by_extension(names, {"."}), Names{"notes."});
  EXPECT_EQ(select_by_extension(names, {}), Names{});
}

// Drive paths gain the prefix, network paths turn into the UNC form, a path that already has the
// prefix stays as it is, and a relative path gains the prefix with its slashes untouched.
TEST(ExtendedLengthPath, PrefixesDrivesAndNetworkPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\out", "\\\\?\\C:\\out"},
      {"\\\\server\\share\\out", "\\\\?\\UNC\\server\\share\\out"},
      {"\\\\?\\D:\\x", "\\\\?\\D:\\x"},
      {"\\\\\\\\x", "\\\\?\\UNC\\x"},  // every leading pair goes
      {"rel/dir", "\\\\?\\rel/dir"},   // nothing else changes
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(platform::path_to_utf8(extended_length_path(platform::path_from_utf8(in))), want)
        << in;
  }
}

// The password loses its outer blanks and reaches 7-Zip on stdin with a newline, never in args.
// With the flag set to true, "-o" carries the prefixed destination and the archive path goes
// through as given.
TEST(ExtractCommand, BuildsTheSwitchesAndKeepsThePasswordOffTheCommandLine) {
  ArchiveTarget target{platform::path_from_utf8("C:\\in\\a b.zip"), ArchiveFormat::zip,
                       platform::path_from_utf8("C:\\out"), "  pa ss  "};
  const auto windows = extract_command("7z", target, ConflictPolicy::skip, std::nullopt, true,
                                       {target.destination, std::nullopt});
  EXPECT_EQ(windows.args,
            (std::vector<std::string>{"x", "-y", "-o\\\\?\\C:\\out", "-bsp1", "-bb1", "-aos",
                                      "-sccUTF-8", "-spd", "C:\\in\\a b.zip"}));
  EXPECT_EQ(windows.working_dir, std::nullopt);
  EXPECT_EQ(windows.stdin_bytes, "pa ss\n");
  EXPECT_TRUE(windows.no_window && windows.capture_stdout && windows.capture_stderr);
  EXPECT_TRUE(windows.new_process_group);

  // Elsewhere 7-Zip runs in the destination, which "-o" would read as a pattern, and every
  // other path it gets is absolute.
  target = {platform::path_from_utf8("in/a*.zip"), ArchiveFormat::zip,
            platform::path_from_utf8("/out*"), " \t "};
  // A list file becomes "-i@" with its absolute path, after "-scsUTF-8" for the list's charset.
  // Each raw name becomes "-i!" followed by the name verbatim, including bytes that are not valid
  // UTF-8.
  IncludeSwitches include{platform::path_from_utf8("list.txt"), {"raw\xff.txt", " odd"}};
  const auto filtered = extract_command("/usr/bin/7z", target, ConflictPolicy::overwrite, include,
                                        false, {target.destination, std::nullopt});
  const auto here = [](const char* relative) {
    return platform::path_to_utf8(std::filesystem::absolute(platform::path_from_utf8(relative)));
  };
  EXPECT_EQ(platform::path_to_utf8(filtered.program), here("/usr/bin/7z"));
  EXPECT_EQ(filtered.working_dir, platform::path_from_utf8("/out*"));
  EXPECT_EQ(filtered.args,
            (std::vector<std::string>{"x", "-y", "-o.", "-bsp1", "-bb1", "-aoa", "-sccUTF-8",
                                      "-spd", here("in/a*.zip"), "-scsUTF-8",
                                      "-i@" + here("list.txt"), "-i!raw\xff.txt", "-i! odd"}));
  EXPECT_EQ(filtered.stdin_bytes, std::nullopt);  // blank: none, stdin from the null device

  // With no list file, "-scsUTF-8" and "-i@" are dropped, so the "-i!" names follow the archive
  // path from index 9. Rename maps to "-aou", as skip and overwrite map to "-aos" and "-aoa"
  // above.
  target.password.reset();
  include.list_file.reset();
  const auto arguments_only = extract_command("/usr/bin/7z", target, ConflictPolicy::rename,
                                              include, false, {target.destination, std::nullopt});
  EXPECT_EQ(arguments_only.args.at(5), "-aou");
  EXPECT_EQ(std::vector(arguments_only.args.begin() + 9, arguments_only.args.end()),
            (std::vector<std::string>{"-i!raw\xff.txt", "-i! odd"}));
}

// A name is quoted only where the list reader would change it: a leading or trailing blank or tab,
// a leading byte-order mark, or quotes around the whole name. A lone or inner quote stays bare,
// and quoting only wraps, so two quotes become four.
TEST(IncludeListLine, QuotesWhatTheListReaderWouldAlter) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain.txt", "plain.txt"},
      {"sub/ inner.txt", "sub/ inner.txt"},
      {"\"half.txt", "\"half.txt"},
      {"mid\"q.txt", "mid\"q.txt"},
      {"\"", "\""},
      {" lead.txt", "\" lead.txt\""},
      {"\tlead.txt", "\"\tlead.txt\""},
      {"trail.txt ", "\"trail.txt \""},
      {"trail.txt\t", "\"trail.txt\t\""},
      {"\xEF\xBB\xBF"
       "bom.txt",
       "\"\xEF\xBB\xBF"
       "bom.txt\""},
      {"\"quoted.txt\"", "\"\"quoted.txt\"\""},
      {"\"\"", "\"\"\"\""},
  };
  for (const auto& [name, line] : cases)
    EXPECT_EQ(include_list_line(name), line) << name;
}

// The content is each name followed by a newline, and empty for no names.
TEST(IncludeList, ContentIsOneNamePerLineAndTheFileIsPrivateAndDeleted) {
  EXPECT_EQ(include_list_content({"a b.txt", "d/\xc3\xa9.jpg", "x*[1].png"}),
            "a b.txt\nd/\xc3\xa9.jpg\nx*[1].png\n");
  EXPECT_EQ(include_list_content({}), "");

  const auto folder = std::filesystem::path(QUARVELIN_TEST_BINARY_DIR);
  std::filesystem::path path;
  {
    auto made = IncludeList::create(folder, {"one.txt", "two.txt"});
    ASSERT_TRUE(made.ok()) << made.error().text();
    IncludeList list = std::move(made).value();
    path = list.path();
    const std::string name = platform::path_to_utf8(path.filename());
    EXPECT_TRUE(name.starts_with("quarvelin-select-") && name.ends_with(".txt")) << name;
    // Equal to the template's length, so the random part is six characters.
    EXPECT_EQ(name.size(), std::string_view("quarvelin-select-XXXXXX.txt").size());
    EXPECT_EQ(std::filesystem::file_size(path), std::string_view("one.txt\ntwo.txt\n").size());
    // Outside Windows the list must be readable and writable by its owner alone.
    if (!platform::is_windows()) {
      const auto perms = std::filesystem::status(path).permissions();
      EXPECT_EQ(perms & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
  }
  // The file is deleted once the IncludeList is destroyed at the end of the block.
  EXPECT_FALSE(std::filesystem::exists(path));

  auto missing = IncludeList::create(folder / "no such folder", {"a"});
  EXPECT_FALSE(missing.ok());
}

// Each file weighs 65,536 bytes. In the second check, T=2 gives 131072 for files plus 131072
// bytes. Two files seen count as one done (65536), and 50% of the bytes adds 65536, which makes
// 0.5.
TEST(Fraction, WeighsFilesAndBytes) {
  EXPECT_FLOAT_EQ(boundary_fraction(0, 2), 0.0f);
  EXPECT_FLOAT_EQ(boundary_fraction(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(boundary_fraction(2, 2), 1.0f);
  // Two files of 65,536 bytes: the second seen, half the bytes done.
  EXPECT_FLOAT_EQ(run_fraction(0, 1, 2, 131072, 2, 50), (65536.0f + 65536.0f) / 262144.0f);
  // No files and no bytes: the target's start.
  EXPECT_FLOAT_EQ(run_fraction(1, 2, 0, 0, 0, 0), 0.5f);
  // The first file in progress counts as not done; the seen count is capped at T.
  EXPECT_FLOAT_EQ(run_fraction(0, 1, 4, 0, 1, 0), 0.0f);
  // Seen 9 caps at T=4, less the one in progress, which leaves 3 of 4.
  EXPECT_FLOAT_EQ(run_fraction(0, 1, 4, 0, 9, 0), 0.75f);
  // Within the second of two targets: its start plus its share.
  EXPECT_FLOAT_EQ(run_fraction(1, 2, 2, 0, 2, 0), 0.75f);
  EXPECT_FLOAT_EQ(run_fraction(1, 2, 1, 0, 1, 0), 0.5f);
  // A huge T saturates the weight instead of wrapping around.
  const float huge = run_fraction(0, 1, std::uint64_t{1} << 48, 0, 3, 0);
  EXPECT_GE(huge, 0.0f);
  EXPECT_LT(huge, 1e-9f);
}

// A clock the test moves by hand.
struct ManualClock {
  std::chrono::steady_clock::time_point now{};
  // The lambda captures this, so the ManualClock must outlive any follower that uses it.
  MonotonicClock fn() {
    return [this] { return now; };
  }
};

// The context is archive 1 of 2 at "C:\a.zip" with T files and the given byte total. Every report
// must repeat the first three fields.
TargetContext context_for(std::uint64_t files, std::uint64_t bytes) {
  return {1, 2, "C:\\a.zip", files, bytes};
}

// The first report comes at 10 ms. "a.txt" at 129 ms is only 119 ms later, so it is thinned but
// still counted and made current. "b/" at 130 ms is 120 ms on and reports. Names ending in "/" are
// folders and are not counted.
TEST(OutputFollower, ReportsNewEntriesAndHigherPercentsThinnedTo120ms) {
  ManualClock clock;
  Recorder rec;
  const auto callback = rec.callback();
  OutputFollower follower(context_for(2, 0), callback, clock.fn());

  follower.feed("  0%\n");  // not above the last percent 0
  EXPECT_TRUE(rec.reports.empty());
  clock.now += 10ms;
  follower.feed(" 12% 3 - a.txt\n");
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].current_entry, std::nullopt);
  clock.now += 119ms;
  follower.feed("- a.txt\n");  // a new name, but under 120 ms since the last report
  EXPECT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(follower.current_entry(), "a.txt");
  EXPECT_EQ(follower.seen_files(), 1u);
  clock.now += 1ms;
  follower.feed("- a.txt\n");  // the same name: nothing, even with the time passed
  EXPECT_EQ(rec.reports.size(), 1u);
  follower.feed("- b/\n");  // a folder: becomes current, not counted
  ASSERT_EQ(rec.reports.size(), 2u);
  EXPECT_EQ(rec.reports[1].current_entry, "b/");
  EXPECT_EQ(follower.seen_files(), 1u);
  follower.feed("- c.txt\n");  // thinned, counted
  follower.feed("13%\n");      // a higher percent always reports
  ASSERT_EQ(rec.reports.size(), 3u);
  EXPECT_EQ(rec.reports[2].current_entry, "c.txt");
  EXPECT_EQ(follower.seen_files(), 2u);
  clock.now -= 1s;  // a clock that went backwards counts as no time
  follower.feed("- d.txt\n");
  EXPECT_EQ(rec.reports.size(), 3u);

  for (const auto& r : rec.reports) {
    EXPECT_EQ(r.archive_index, 1u);
    EXPECT_EQ(r.archives_total, 2u);
    EXPECT_EQ(r.current_archive, "C:\\a.zip");
    EXPECT_EQ(r.bytes_done, 0u);
    EXPECT_EQ(r.bytes_total, std::nullopt);
  }
  // T = 2, no bytes: half the target after the second file was seen.
  EXPECT_FLOAT_EQ(rec.reports[0].fraction, 0.5f);
  // Target 1 of 2 starts at 0.5. With seen 2, one file counts as done, which adds half of the
  // target's 0.5 share.
  EXPECT_FLOAT_EQ(rec.reports[2].fraction, 0.75f);
}

// Backspace, CR and LF each end a line. The runs of blanks 7-Zip writes between backspaces leave
// only blank lines, which are dropped, and tail_text joins what is left with "\n".
TEST(OutputFollower, BackspacesCarriageReturnsAndLineFeedsEndLines) {
  ManualClock clock;
  Recorder rec;
  const auto callback = rec.callback();
  OutputFollower follower(context_for(3, 300), callback, clock.fn());
  // How 7-Zip erases its progress text on a pipe.
  follower.feed("  3% 2\b\b\b\b\b\b      \b\b\b\b\b\b- src/f11.bin\n 40% 3\b\b\b\b\b\b");
  follower.feed("      \b\b\b\b\b\bEverything is Ok\r\n\r\nFiles: 3\n");
  EXPECT_EQ(follower.current_entry(), "src/f11.bin");
  EXPECT_EQ(follower.seen_files(), 1u);
  EXPECT_EQ(follower.last_percent(), 40u);
  EXPECT_EQ(follower.tail_text(), "Everything is Ok\nFiles: 3");
  // 3% reports; the entry right after it is thinned; 40% reports.
  ASSERT_EQ(rec.reports.size(), 2u);
  EXPECT_EQ(rec.reports[1].current_entry, "src/f11.bin");
}

TEST(OutputFollower, KeepsATailOfFortyOtherLinesAndCapsLongLines) {
  Recorder rec;
  const auto callback = rec.callback();
  // No clock is given here, so the follower uses its default one.
  OutputFollower follower(context_for(1, 0), callback);
  for (int i = 0; i < 45; ++i)
    follower.feed("  line " + std::to_string(i) + " \t\n");
  ASSERT_EQ(follower.tail().size(), 40u);
  EXPECT_EQ(follower.tail().front(), "  line 5");  // white space removed from the end only
  EXPECT_EQ(follower.tail().back(), "  line 44");

  // The 5000-byte line is cut to 4096 bytes. The "y" run split across two feeds joins "zzz" before
  // the cap, which cuts it back to 4096 "y"s.
  follower.feed(std::string(5000, 'x') + "\n");
  EXPECT_EQ(follower.tail().back(), std::string(4096, 'x'));
  follower.feed(std::string(4096, 'y'));
  // Invalid bytes become U+FFFD. A line of a blank, a tab and an ideographic space counts as
  // blank.
  follower.feed("zzz\nbad \xff\n \t\xe3\x80\x80\n");  // the blank line is skipped
  EXPECT_EQ(follower.tail()[follower.tail().size() - 2], std::string(4096, 'y'));
  EXPECT_EQ(follower.tail().back(), "bad \xef\xbf\xbd");

  // A last line without a line end: joins the tail unless it is an entry or a percent.
  follower.feed("- unended");
  // finish drops an unended entry: it neither joins the tail nor becomes the current entry.
  follower.finish();
  EXPECT_EQ(follower.tail().back(), "bad \xef\xbf\xbd");
  EXPECT_EQ(follower.current_entry(), std::nullopt);
  follower.feed("ERROR: last words  ");
  follower.finish();
  EXPECT_EQ(follower.tail().back(), "ERROR: last words");
  // With no percent line and no entry taken, no report was ever sent.
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace
}  // namespace quarvelin::archive
