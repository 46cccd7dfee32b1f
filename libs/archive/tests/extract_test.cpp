// The extraction run end to end with the real 7-Zip (skipped where it is not at hand).
#include "quarvelin/archive/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quarvelin/archive/seven_zip.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::tree_of;
using testing::u8;
using testing::write_file;
using Tree = std::set<std::string>;

const fs::path kRar = u8(QUARVELIN_TEST_DATA_DIR "/rar");

template <class WithSevenZip>
class Extraction : public WithSevenZip {
 protected:
  // A ZIP of the given files (relative name, content), made by 7-Zip.
  fs::path zip(std::string_view name, const std::vector<std::pair<std::string, std::string>>& files,
               const std::vector<std::string>& switches = {}) {
    const auto src = this->dir / ("src-" + std::string(name));
    fs::create_directories(src);
    for (const auto& [path, content] : files)
      write_file(src / u8(path), content);
    const auto archive = this->dir / name;
    testing::make_zip(archive, src, switches);
    return archive;
  }
  ExtractSummary run(ExtractPlan plan, const MonotonicClock& clock = steady_now) {
    return extract_plan(this->seven_zip, plan, recorder.callback(), clock);
  }
  ExtractSummary run_one(const fs::path& archive, const fs::path& destination,
                         std::optional<std::string> password = std::nullopt,
                         ConflictPolicy conflict = ConflictPolicy::rename) {
    ExtractPlan plan;
    plan.conflict = conflict;
    plan.archives.push_back({archive, ArchiveFormat::zip, destination, std::move(password)});
    return run(std::move(plan));
  }
  ExtractSummary run_filtered(const fs::path& archive, const fs::path& destination,
                              std::vector<std::string> extensions) {
    ExtractPlan plan;
    plan.extensions = std::move(extensions);
    plan.archives.push_back({archive, ArchiveFormat::zip, destination, std::nullopt});
    return run(std::move(plan));
  }
  static std::vector<std::string> reasons(const ExtractSummary& summary) {
    std::vector<std::string> out;
    for (const auto& f : summary.failed)
      out.push_back(f.reason);
    return out;
  }

  testing::Recorder recorder;
};

class RealExtraction : public Extraction<testing::WithRealSevenZip> {};
// What 7z and 7zz must both do.
class EachProgram : public Extraction<testing::WithEachSevenZip> {};
QUARVELIN_WITH_EACH_SEVEN_ZIP(EachProgram);

TEST_F(RealExtraction, APlanOfSeveralArchivesFillsEachRoutingsDestinations) {
  const auto one = zip("one.zip", {{"a.txt", "A"}, {"d/b.txt", "B"}});
  const auto two = zip("two.zip", {{"c.txt", "C"}});
  fs::copy_file(kRar / "rar3-subdirs.rar", dir / "rar3-subdirs.rar");
  ExtractPlan plan;
  // One folder for all, a folder beside the archive named after it, and a custom one.
  plan.archives = {
      {one, ArchiveFormat::zip, dir / "all", std::nullopt},
      {two, ArchiveFormat::zip, dir / "all", std::nullopt},
      {dir / "rar3-subdirs.rar", ArchiveFormat::rar, dir / "rar3-subdirs", std::nullopt},
      {two, ArchiveFormat::zip, dir / "custom/deep/er", std::nullopt},
  };
  const auto summary = run(plan);
  EXPECT_EQ(summary, (ExtractSummary{4, {}, 0}));
  EXPECT_EQ(tree_of(dir / "all"), (Tree{"a.txt", "d/", "d/b.txt", "c.txt"}));
  EXPECT_EQ(read_file(dir / "all/d/b.txt"), "B");
  EXPECT_EQ(tree_of(dir / "rar3-subdirs"),
            (Tree{"sub/", "sub/dir1/", "sub/dir1/file1.txt", "sub/dir2/", "sub/dir2/file2.txt",
                  "sub/with space/", "sub/with space/long fn.txt", "sub/empty/",
                  "sub/\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8/",
                  "sub/\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8/file.txt"}));
  EXPECT_EQ(tree_of(dir / "custom"), (Tree{"deep/", "deep/er/", "deep/er/c.txt"}));

  // Every target opens at i/4 and closes at (i+1)/4, with its reports between.
  std::vector<std::pair<std::uint64_t, float>> bounds;
  for (const auto& r : recorder.reports) {
    EXPECT_EQ(r.archives_total, 4u);
    EXPECT_EQ(r.bytes_done, 0u);
    EXPECT_EQ(r.bytes_total, std::nullopt);
    EXPECT_EQ(r.current_archive, platform::path_to_utf8(plan.archives[r.archive_index].path));
    if (!r.current_entry) bounds.emplace_back(r.archive_index, r.fraction);
  }
  EXPECT_EQ(bounds, (std::vector<std::pair<std::uint64_t, float>>{{0, 0.0f},
                                                                  {0, 0.25f},
                                                                  {1, 0.25f},
                                                                  {1, 0.5f},
                                                                  {2, 0.5f},
                                                                  {2, 0.75f},
                                                                  {3, 0.75f},
                                                                  {3, 1.0f}}));
  EXPECT_TRUE(std::is_sorted(recorder.reports.begin(), recorder.reports.end(),
                             [](auto& a, auto& b) { return a.fraction < b.fraction; }));
}

TEST_F(RealExtraction, TheExactReportsOfATwoArchivePlan) {
  const auto one = zip("one.zip", {{"a.txt", "hello"}});
  fs::create_directories(dir / "src-empty/e");
  testing::make_zip(dir / "empty.zip", dir / "src-empty");  // a folder, no files
  ExtractPlan plan;
  plan.archives = {{one, ArchiveFormat::zip, dir / "o1", std::nullopt},
                   {dir / "empty.zip", ArchiveFormat::zip, dir / "o2", std::nullopt}};
  const auto frozen = [] { return std::chrono::steady_clock::time_point{}; };
  EXPECT_EQ(run(plan, frozen), (ExtractSummary{2, {}, 0}));
  const std::string a = platform::path_to_utf8(one);
  const std::string e = platform::path_to_utf8(dir / "empty.zip");
  EXPECT_EQ(recorder.reports, (std::vector<ExtractProgress>{
                                  {0, 2, a, std::nullopt, 0, std::nullopt, 0.0f},
                                  {0, 2, a, "a.txt", 0, std::nullopt, 0.0f},
                                  {0, 2, a, std::nullopt, 0, std::nullopt, 0.5f},
                                  {1, 2, e, std::nullopt, 0, std::nullopt, 0.5f},
                                  {1, 2, e, "e/", 0, std::nullopt, 0.5f},
                                  {1, 2, e, std::nullopt, 0, std::nullopt, 1.0f},
                              }));
  EXPECT_TRUE(fs::is_directory(dir / "o2/e"));
}

TEST_F(RealExtraction, ManySmallFilesAreEachAnnouncedAndCounted) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 2001; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/f%04d.txt", i);
    files.emplace_back(name, "x");
  }
  const auto archive = zip("many.zip", files);
  // Every reading of the clock is 1 s after the one before: nothing is thinned away.
  auto now = std::chrono::steady_clock::time_point{};
  ExtractPlan plan;
  plan.archives = {{archive, ArchiveFormat::zip, dir / "out", std::nullopt}};
  const auto summary = run(plan, [&] { return now += std::chrono::seconds(1); });
  EXPECT_EQ(summary, (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(tree_of(dir / "out").size(), 2002u);

  std::set<std::string> announced;
  for (const auto& r : recorder.reports) {
    if (r.current_entry) announced.insert(*r.current_entry);
  }
  std::set<std::string> expected = {"many/"};
  for (const auto& f : files)
    expected.insert(f.first);
  EXPECT_EQ(announced, expected);
  EXPECT_TRUE(std::is_sorted(recorder.reports.begin(), recorder.reports.end(),
                             [](auto& a, auto& b) { return a.fraction < b.fraction; }));
  // The report of the last file: 2,000 files done of 2,001, whatever the percent.
  const auto last = std::find_if(recorder.reports.rbegin(), recorder.reports.rend(),
                                 [](auto& r) { return r.current_entry == "many/f2000.txt"; });
  ASSERT_NE(last, recorder.reports.rend());
  EXPECT_GT(last->fraction, 0.9994f);
  EXPECT_LT(last->fraction, 1.0f);
}

TEST_F(RealExtraction, EachConflictPolicyMeetsExistingFiles) {
  const auto archive = zip("c.zip", {{"f.txt", "new"}, {"g.txt", "g"}});
  struct Case {
    ConflictPolicy policy;
    Tree tree;
    std::string f;
  };
  const Case cases[] = {
      {ConflictPolicy::overwrite, {"f.txt", "g.txt"}, "new"},
      {ConflictPolicy::skip, {"f.txt", "g.txt"}, "old"},
      {ConflictPolicy::rename, {"f.txt", "f_1.txt", "g.txt"}, "old"},
  };
  for (const auto& c : cases) {
    const auto out = dir / ("out-" + std::string(conflict_text(c.policy)));
    write_file(out / "f.txt", "old");
    EXPECT_EQ(run_one(archive, out, std::nullopt, c.policy), (ExtractSummary{1, {}, 0}));
    EXPECT_EQ(tree_of(out), c.tree) << conflict_text(c.policy);
    EXPECT_EQ(read_file(out / "f.txt"), c.f) << conflict_text(c.policy);
  }
  EXPECT_EQ(read_file(dir / "out-rename/f_1.txt"), "new");
}

TEST_F(RealExtraction, AFilterExtractsOnlyItsFilesThroughAPrivateIncludeList) {
  const auto archive = zip(
      "f.zip",
      {{"a.TXT", "a"}, {"b.jpg", "b"}, {"sub/c.txt", "c"}, {"star*[1].txt", "s"}, {"notes.", "n"}});
  TempDir private_tmp;
  testing::ScopedEnv tmp("TMPDIR", platform::path_to_utf8(private_tmp.path()));
  ExtractPlan plan;
  plan.extensions = std::vector<std::string>{" .txt", "."};
  plan.archives = {{archive, ArchiveFormat::zip, dir / "out", std::nullopt}};
  const auto frozen = [] { return std::chrono::steady_clock::time_point{}; };
  // Two names are repaired after the extraction.
  EXPECT_EQ(run(plan, frozen), (ExtractSummary{1, {}, 2}));
  EXPECT_EQ(tree_of(dir / "out"), (Tree{"a.TXT", "sub/", "sub/c.txt", "star_[1].txt", "notes"}));
  EXPECT_EQ(read_file(dir / "out/star_[1].txt"), "s");
  EXPECT_TRUE(tree_of(private_tmp.path()).empty());  // the include list is gone
}

TEST_F(RealExtraction, FiltersThatSelectNothingRunNo7Zip) {
  const auto images = zip("img.zip", {{"a.jpg", "a"}, {"b.PNG", "b"}});
  for (const auto& extensions : {std::vector<std::string>{}, std::vector<std::string>{"TXT"}}) {
    recorder.reports.clear();
    ExtractPlan plan;
    plan.extensions = extensions;
    plan.archives = {{images, ArchiveFormat::zip, dir / "never", std::nullopt},
                     {dir / "broken.zip", ArchiveFormat::zip, dir / "never2", std::nullopt}};
    write_file(dir / "broken.zip", "not a zip");
    const auto summary = run(plan);
    // The archive that could be listed counts as succeeded; the other fails at its listing.
    EXPECT_EQ(summary.succeeded, 1u);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_TRUE(
        summary.failed[0].reason.starts_with("7-Zip failed: list failed (status Some(2)): "));
    EXPECT_FALSE(fs::exists(dir / "never"));
    EXPECT_EQ(recorder.reports.size(), 4u);  // opening and closing of each
  }
}

TEST_F(RealExtraction, PasswordsRightAndWrong) {
  const std::vector<std::pair<std::string, std::string>> files = {{"s.txt", "secret text"}};
  const auto crypto = zip("zc.zip", files, {"-pS3cret", "-mem=ZipCrypto"});
  const auto aes = zip("aes.zip", files, {"-pS3cret", "-mem=AES256"});
  for (const auto& archive : {crypto, aes}) {
    const auto name = platform::path_to_utf8(archive.stem());
    EXPECT_EQ(run_one(archive, dir / ("ok-" + name), " S3cret ").succeeded, 1u) << name;
    EXPECT_EQ(read_file(dir / ("ok-" + name) / "s.txt"), "secret text") << name;
    EXPECT_EQ(reasons(run_one(archive, dir / ("bad-" + name), "wrong")),
              std::vector<std::string>{"bad password"})
        << name;
  }
  EXPECT_EQ(run_one(kRar / "rar20-password-stored.rar", dir / "rar", "password").succeeded, 1u);
  EXPECT_EQ(read_file(dir / "rar/SECRET.TXT"),
            "RAR 1.5 and 2.0 legacy cipher fixture payload.\r\nSecond line for the encrypted "
            "stream.\r\n");
  EXPECT_EQ(reasons(run_one(kRar / "rar20-password-stored.rar", dir / "rar-bad", "PASSWORD")),
            std::vector<std::string>{"bad password"});
  EXPECT_EQ(reasons(run_one(kRar / "rar5-hpsw.rar", dir / "hpsw", "nope")),
            std::vector<std::string>{"bad password"});  // at the listing
  EXPECT_FALSE(fs::exists(dir / "hpsw"));
}

TEST_F(RealExtraction, FailuresKeepWhatWasExtractedAndTheRunGoesOn) {
  const auto good = zip("good.zip", {{"ok.txt", "ok"}});
  write_file(dir / "corrupt.zip", "PK\x03\x04 garbage");
  // The second entry's bytes no longer match its checksum: 7-Zip lists the archive, writes
  // the first entry and fails on the second.
  testing::write_stored_zip(dir / "damaged.zip", {{"first.txt", "kept"}, {"second.txt", "12345"}});
  std::string damaged = read_file(dir / "damaged.zip");
  damaged.replace(damaged.find("12345"), 5, "54321");
  write_file(dir / "damaged.zip", damaged);
  ExtractPlan plan;
  plan.archives = {{dir / "damaged.zip", ArchiveFormat::zip, dir / "damaged", std::nullopt},
                   {dir / "corrupt.zip", ArchiveFormat::zip, dir / "corrupt", std::nullopt},
                   {good, ArchiveFormat::zip, dir / "good", std::nullopt}};
  const auto summary = run(plan);
  EXPECT_EQ(summary.succeeded, 1u);
  ASSERT_EQ(summary.failed.size(), 2u);
  EXPECT_EQ(summary.failed[0].archive, dir / "damaged.zip");
  EXPECT_EQ(summary.failed[0].reason, "7-Zip failed: ERROR: CRC Failed : second.txt\n");
  EXPECT_EQ(summary.failed[1].archive, dir / "corrupt.zip");
  EXPECT_TRUE(summary.failed[1].reason.starts_with("7-Zip failed: list failed (status Some(2)): "));
  EXPECT_EQ(read_file(dir / "damaged/first.txt"), "kept");  // extracted before the failure
  EXPECT_EQ(read_file(dir / "good/ok.txt"), "ok");
}

TEST_F(RealExtraction, EntriesThatTryToLeaveTheDestinationLeaveNothingOutside) {
  TempDir outside;
  const std::string absolute = platform::path_to_utf8(outside / "abs/evil2.txt");
  testing::write_stored_zip(dir / "work/trav.zip",
                            {{"../evil1.txt", "e1"},
                             {absolute, "e2"},
                             {"a/../../evil3.txt", "e3"},
                             {"up", "..", true},
                             {"up/evil4.txt", "e4"},
                             {"outlink", platform::path_to_utf8(outside.path()), true},
                             {"outlink/evil5.txt", "e5"}});
  fs::copy_file(kRar / "rar5-evil-symlink-traversal.rar", dir / "work/evil.rar");
  ExtractPlan plan;
  plan.archives = {{dir / "work/trav.zip", ArchiveFormat::zip, dir / "work/out1", std::nullopt},
                   {dir / "work/evil.rar", ArchiveFormat::rar, dir / "work/out2", std::nullopt}};
  const auto summary = run(plan);
  EXPECT_EQ(summary.failed.size(), 2u);  // 7-Zip refuses the links that climb out
  const Tree outside_files = tree_of(outside.path());
  EXPECT_TRUE(outside_files.empty()) << *outside_files.begin();
  for (const auto& path : tree_of(dir.path())) {
    EXPECT_TRUE(path == "work/" || path == "work/trav.zip" || path == "work/evil.rar" ||
                path.starts_with("work/out1/") || path.starts_with("work/out2/") ||
                path.starts_with("src-") || path == "work/out1/" || path == "work/out2/")
        << path;
  }
  EXPECT_EQ(read_file(dir / "work/out1/evil1.txt"), "e1");  // written inside instead
}

TEST_F(RealExtraction, RepairsTheArchivesNamesButNotTheUsersOwn) {
  const auto archive = zip("names.zip", {{"a:b.txt", "1"},
                                         {"what?.doc", "2"},
                                         {"tab\there.txt", "3"},
                                         {"report.", "4"},
                                         {"CON", "5"},
                                         {"dots.. ", "6"},
                                         {"dir|x/inner?.txt", "7"}});
  write_file(dir / "out/10:30 notes.txt", "mine");
  write_file(dir / "out/user?dir/x:y", "mine too");
  const auto summary = run_one(archive, dir / "out");
  EXPECT_EQ(summary, (ExtractSummary{1, {}, 8}));
  EXPECT_EQ(tree_of(dir / "out"),
            (Tree{"10:30 notes.txt", "user?dir/", "user?dir/x:y", "a_b.txt", "what_.doc",
                  "tab_here.txt", "report", "_CON", "dots", "dir_x/", "dir_x/inner_.txt"}));
  EXPECT_EQ(read_file(dir / "out/dir_x/inner_.txt"), "7");
}

const fs::path kCorpus = u8(QUARVELIN_TEST_DATA_DIR "/peer-corpus/archives");

TEST_P(EachProgram, AFilterExtractsTheNamesAListFileWouldAlter) {
  // 7-Zip's list-file reader drops a byte-order mark at the start, trims blanks and tabs and
  // takes off surrounding quotes; each of these must still come out as it is named.
  const std::vector<std::string> names = {
      "\xEF\xBB\xBF"
      "bom.txt",
      " lead.txt",
      "\tlead-tab.txt",
      "\"quoted.txt\"",
      "plain.txt",
      "sub/ inner.txt",
      "skip.dat"};
  std::vector<testing::ZipItem> items;
  for (const auto& name : names)
    items.push_back({name, "data of " + name});
  testing::write_stored_zip(dir / "odd.zip", items);
  EXPECT_EQ(run_filtered(dir / "odd.zip", dir / "out", {"txt", "txt\""}),
            (ExtractSummary{1, {}, 2}));
  EXPECT_EQ(tree_of(dir / "out"), (Tree{"\xEF\xBB\xBF"
                                        "bom.txt",
                                        " lead.txt", "_lead-tab.txt", "_quoted.txt_", "plain.txt",
                                        "sub/", "sub/ inner.txt"}));
  EXPECT_EQ(read_file(dir / "out/ lead.txt"), "data of  lead.txt");

  // A list of that one name alone would make 7-Zip find nothing to do, and exit with 0.
  testing::write_stored_zip(dir / "lead.zip", {{" lead.txt", "L"}, {"other.dat", "O"}});
  EXPECT_EQ(run_filtered(dir / "lead.zip", dir / "lead", {"txt"}), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(tree_of(dir / "lead"), Tree{" lead.txt"});
}

TEST_P(EachProgram, AFilterExtractsNamesThatAreNotUnicode) {
  // An old ZIP with its names in a local code page: 7-Zip lists their bytes as they are, and
  // the listing shows U+FFFD for them. One name's bytes hold a "\" (0x5C), after which the
  // name reads ".txt", which has no extension; the other is the one file the filter takes.
  fs::copy_file(kCorpus / "test_read_format_zip_filename_cp932.zip", dir / "cp932.zip");
  const auto summary = run_filtered(dir / "cp932.zip", dir / "out", {"txt"});
  EXPECT_EQ(summary, (ExtractSummary{1, {}, 1}));
  const std::string folder = "\x95_\x82\xbe\x82\xe6/";  // its "\" repaired, its other bytes kept
  EXPECT_EQ(tree_of(dir / "out"), (Tree{folder, folder + "\x8a\xbf\x8e\x9a.txt"}));

  // Without the filter, repair replaces the two "\" and keeps every other byte 7-Zip wrote.
  EXPECT_EQ(run_one(dir / "cp932.zip", dir / "all"), (ExtractSummary{1, {}, 2}));
  EXPECT_EQ(tree_of(dir / "all"),
            (Tree{folder, folder + "\x8a\xbf\x8e\x9a.txt", folder + "\x88\xea\x97\x97\x95_.txt"}));
}

TEST_P(EachProgram, NonAsciiNamesAndPasswordsListFilterExtractAndRepair) {
  write_file(dir / "src/Ünïcödé/naïve:café.txt", "x");
  write_file(dir / "src/日本.txt", "y");
  write_file(dir / "src/ελ.dat", "z");
  const std::string password = "pässwörd";
  // 7-Zip takes non-ASCII passwords for its own format only; the engine does not mind which.
  testing::make_zip(dir / "n.7z", dir / "src", {"-t7z", "-p" + password, "-mhe=on"});
  const auto listed = list_entries(seven_zip, dir / "n.7z", password);
  ASSERT_TRUE(listed.ok()) << archive_error_text(listed.error());
  std::set<std::string> paths;
  for (const auto& entry : *listed)
    paths.insert(entry.path);
  EXPECT_EQ(paths, (Tree{"Ünïcödé", "Ünïcödé/naïve:café.txt", "日本.txt", "ελ.dat"}));

  ExtractPlan plan;
  plan.extensions = std::vector<std::string>{"txt"};
  plan.archives = {{dir / "n.7z", ArchiveFormat::zip, dir / "out", password}};
  EXPECT_EQ(run(plan), (ExtractSummary{1, {}, 1}));
  EXPECT_EQ(tree_of(dir / "out"), (Tree{"Ünïcödé/", "Ünïcödé/naïve_café.txt", "日本.txt"}));
  plan.archives[0].password = "pässwörD";
  plan.archives[0].destination = dir / "wrong";
  EXPECT_EQ(reasons(run(plan)), std::vector<std::string>{"bad password"});
}

TEST_P(EachProgram, WildcardsInPathsAreTakenAsThey_Are) {
  // Where paths may hold "*" and "?", 7-Zip must not read them as patterns: the archive
  // beside this one matches "photos*.zip", and "*" in an output folder stands for the
  // archive's name.
  testing::write_stored_zip(dir / "photos*.zip", {{"a.txt", "A"}});
  testing::write_stored_zip(dir / "photos-old.zip", {{"old.txt", "O"}});
  testing::write_stored_zip(dir / "photos?old.zip", {{"q.txt", "Q"}});
  const auto listed = list_entries(seven_zip, dir / "photos*.zip", std::nullopt);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 1u);
  EXPECT_EQ(run_one(dir / "photos*.zip", dir / "out*"), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(run_one(dir / "photos?old.zip", dir / "out?"), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(tree_of(dir.path()), (Tree{"photos*.zip", "photos-old.zip", "photos?old.zip", "out*/",
                                       "out*/a.txt", "out?/", "out?/q.txt"}));
}

TEST_P(EachProgram, RepairLeavesTheUsersOwnFileAlone) {
  testing::write_stored_zip(dir / "ab.zip", {{"a:b.txt", "theirs"}});
  struct Case {
    ConflictPolicy policy;
    Tree tree;
    std::uint64_t healed;
  };
  const Case cases[] = {
      {ConflictPolicy::skip, {"a:b.txt"}, 0},
      {ConflictPolicy::rename, {"a:b.txt", "a_b_1.txt"}, 1},
      {ConflictPolicy::overwrite, {"a_b.txt"}, 1},
  };
  for (const auto& c : cases) {
    const auto out = dir / ("out-" + std::string(conflict_text(c.policy)));
    write_file(out / "a:b.txt", "mine");
    EXPECT_EQ(run_one(dir / "ab.zip", out, std::nullopt, c.policy),
              (ExtractSummary{1, {}, c.healed}));
    EXPECT_EQ(tree_of(out), c.tree) << conflict_text(c.policy);
  }
  EXPECT_EQ(read_file(dir / "out-skip/a:b.txt"), "mine");
  EXPECT_EQ(read_file(dir / "out-rename/a:b.txt"), "mine");
  EXPECT_EQ(read_file(dir / "out-rename/a_b_1.txt"), "theirs");
}

TEST_P(EachProgram, AListingThatFailsSilentlySaysWhy) {
  // 7-Zip names this archive's faults only in the report that -ba hides.
  const auto listed =
      list_entries(seven_zip, kCorpus / "test_read_format_zip_extra_padding.zip", std::nullopt);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(archive_error_text(listed.error()),
            "7-Zip failed: list failed (status Some(2)): ERRORS:\nHeaders Error\nWARNINGS:\n"
            "Headers Error\nThere are data after the end of archive");
  fs::copy_file(kCorpus / "test_read_format_zip_extra_padding.zip", dir / "padded.zip");
  EXPECT_EQ(reasons(run_one(dir / "padded.zip", dir / "out")),
            std::vector<std::string>{archive_error_text(listed.error())});
}

TEST_P(EachProgram, AMissingPasswordIsABadPassword) {
  const std::vector<std::pair<std::string, std::string>> files = {{"s.txt", "secret"}};
  for (const char* method : {"-mem=ZipCrypto", "-mem=AES256"}) {
    const auto archive = zip(std::string(method + 5) + ".zip", files, {"-pS3cret", method});
    EXPECT_EQ(reasons(run_one(archive, dir / "out")), std::vector<std::string>{"bad password"})
        << method;
  }
}

TEST_P(EachProgram, AWrongPasswordLeavesTheDestinationAsItWas) {
  // 7-Zip creates each file before it finds the password wrong, and empties the user's own
  // under overwrite: nothing may reach the destination before the password is known good.
  const std::string mine = "users own precious\n";
  const auto archive = zip("aes.zip",
                           {{"statement.pdf", "the bank's statement"},
                            {"docs/a.txt", "a"},
                            {"big.bin", std::string(100000, 'b')}},
                           {"-pright", "-mem=AES256"});
  for (const auto policy :
       {ConflictPolicy::overwrite, ConflictPolicy::rename, ConflictPolicy::skip}) {
    for (const auto& password :
         {std::optional<std::string>("wrong"), std::optional<std::string>()}) {
      const std::string name = std::string(conflict_text(policy)) + (password ? "-wrong" : "-none");
      const auto out = dir / ("out-" + name);
      write_file(out / "statement.pdf", mine);
      EXPECT_EQ(reasons(run_one(archive, out, password, policy)),
                std::vector<std::string>{"bad password"})
          << name;
      EXPECT_EQ(tree_of(out), Tree{"statement.pdf"}) << name;
      EXPECT_EQ(read_file(out / "statement.pdf"), mine) << name;
      EXPECT_EQ(reasons(run_one(archive, dir / ("fresh-" + name), password, policy)),
                std::vector<std::string>{"bad password"});
      EXPECT_FALSE(fs::exists(dir / ("fresh-" + name))) << name;
    }
  }
  // The retry with the right password finds only the user's file in the way.
  EXPECT_EQ(run_one(archive, dir / "out-rename-wrong", "right").succeeded, 1u);
  EXPECT_EQ(tree_of(dir / "out-rename-wrong"),
            (Tree{"statement.pdf", "statement_1.pdf", "docs/", "docs/a.txt", "big.bin"}));
  EXPECT_EQ(read_file(dir / "out-rename-wrong/statement.pdf"), mine);
}

TEST_P(EachProgram, ARunThatStillMeetsAWrongPasswordRemovesOnlyWhatItMade) {
  // Entries under two passwords: the password is good for the smallest file and wrong for
  // the rest, so 7-Zip starts writing and fails on the way.
  write_file(dir / "one/docs/small.txt", "s");
  write_file(dir / "two/docs/sub/later.txt", std::string(3000, 'l'));
  write_file(dir / "two/top.dat", "dat");
  testing::make_zip(dir / "mixed.zip", dir / "one", {"-pone", "-mem=AES256"});
  testing::make_zip(dir / "mixed.zip", dir / "two", {"-ptwo", "-mem=AES256"});
  for (const auto policy :
       {ConflictPolicy::overwrite, ConflictPolicy::rename, ConflictPolicy::skip}) {
    const auto out = dir / ("out-" + std::string(conflict_text(policy)));
    write_file(out / "keep.me", "mine");
    write_file(out / "docs/mine.txt", "mine too");
    write_file(out / "docs/small.txt", "my small");
    EXPECT_EQ(reasons(run_one(dir / "mixed.zip", out, "one", policy)),
              std::vector<std::string>{"bad password"})
        << conflict_text(policy);
    EXPECT_EQ(tree_of(out), (Tree{"keep.me", "docs/", "docs/mine.txt", "docs/small.txt"}))
        << conflict_text(policy);
    EXPECT_EQ(read_file(out / "keep.me"), "mine");
    EXPECT_EQ(read_file(out / "docs/mine.txt"), "mine too");
    EXPECT_EQ(read_file(out / "docs/small.txt"),
              policy == ConflictPolicy::overwrite ? "s" : "my small");
  }
  // The password is checked on a file the filter takes.
  ExtractPlan plan;
  plan.extensions = std::vector<std::string>{"dat"};
  plan.archives = {{dir / "mixed.zip", ArchiveFormat::zip, dir / "dat", "two"}};
  EXPECT_EQ(run(plan), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(tree_of(dir / "dat"), Tree{"top.dat"});
}

TEST_F(RealExtraction, RarEntriesUnderTwoPasswordsLeaveOnlyTheUsersFiles) {
  if (!testing::decodes_rar(seven_zip)) GTEST_SKIP() << "this 7z has no RAR decoder";
  // b.txt is under "password" and d.txt under "password2"; a.txt and c.txt are plain.
  for (const char* name :
       {"test_read_format_rar4_encrypted.rar", "test_read_format_rar5_encrypted.rar"}) {
    for (const char* password : {"password", "password2"}) {
      const auto out = dir / (std::string(name) + "-" + password);
      write_file(out / "c.txt", "mine");
      write_file(out / "mine.txt", "mine");
      EXPECT_EQ(reasons(run_one(kRar / name, out, password)),
                std::vector<std::string>{"bad password"})
          << name << " " << password;
      EXPECT_EQ(tree_of(out), (Tree{"c.txt", "mine.txt"})) << name << " " << password;
      EXPECT_EQ(read_file(out / "c.txt"), "mine");
    }
  }
}

TEST_P(EachProgram, AFilterNeverLeavesOutAFileSilently) {
  // 7-Zip lists a line feed in a name as "_", which no list file matches, and a carriage
  // return as it is, which a list file cannot carry.
  std::vector<testing::ZipItem> items;
  Tree extracted;
  for (int i = 0; i < 21; ++i) {
    items.push_back({"f" + std::to_string(i) + ".txt", "x"});
    extracted.insert("f" + std::to_string(i) + ".txt");
  }
  items.push_back({"new\nline.txt", "n"});
  items.push_back({"sub/car\rriage.txt", "c"});
  testing::write_stored_zip(dir / "breaks.zip", items);
  const auto filtered = run_filtered(dir / "breaks.zip", dir / "filtered", {"txt"});
  EXPECT_EQ(reasons(filtered),
            std::vector<std::string>{"1 selected file was not extracted: 7-Zip does not find it "
                                     "by its listed name: new_line.txt"});
  EXPECT_EQ(filtered.healed, 1u);
  extracted.insert({"sub/", "sub/car_riage.txt"});
  EXPECT_EQ(tree_of(dir / "filtered"), extracted);

  // Without a filter both come out, and repair gives them the names the listing shows.
  EXPECT_EQ(run_one(dir / "breaks.zip", dir / "all"), (ExtractSummary{1, {}, 2}));
  extracted.insert("new_line.txt");
  EXPECT_EQ(tree_of(dir / "all"), extracted);
}

}  // namespace
}  // namespace quarvelin::archive
