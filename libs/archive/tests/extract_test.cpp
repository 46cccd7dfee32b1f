// The extraction run end to end with the real 7-Zip (skipped where it is not at hand).
#include "quarvelin/archive/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <thread>

#include "extraction.hpp"
#include "placing.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "staging.hpp"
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

using testing::Extraction;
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
  EXPECT_EQ(summary.failed[0].reason,
            "7-Zip failed: ERROR: CRC Failed : second.txt; 1 damaged file was placed where its "
            "name was free: second.txt");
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
  // the listing shows U+FFFD for them. One name's bytes hold a "\" (0x5C) just before
  // ".txt"; 7-Zip writes it as part of the name here, and the filter takes it as a .txt.
  fs::copy_file(kCorpus / "test_read_format_zip_filename_cp932.zip", dir / "cp932.zip");
  const std::string folder = "\x95_\x82\xbe\x82\xe6/";  // its "\" repaired, its other bytes kept
  const Tree files = {folder, folder + "\x8a\xbf\x8e\x9a.txt",
                      folder + "\x88\xea\x97\x97\x95_.txt"};
  EXPECT_EQ(run_filtered(dir / "cp932.zip", dir / "out", {"txt"}), (ExtractSummary{1, {}, 2}));
  EXPECT_EQ(tree_of(dir / "out"), files);

  // Without the filter the same: repair replaces the two "\" and keeps every other byte.
  EXPECT_EQ(run_one(dir / "cp932.zip", dir / "all"), (ExtractSummary{1, {}, 2}));
  EXPECT_EQ(tree_of(dir / "all"), files);
  // Again: the repaired folder never joins the first one, and takes the repair's numbering,
  // its other bytes kept.
  EXPECT_EQ(run_one(dir / "cp932.zip", dir / "all"), (ExtractSummary{1, {}, 2}));
  const std::string again = "\x95_\x82\xbe\x82\xe6 (1)/";
  Tree twice = files;
  twice.insert({again, again + "\x8a\xbf\x8e\x9a.txt", again + "\x88\xea\x97\x97\x95_.txt"});
  EXPECT_EQ(tree_of(dir / "all"), twice);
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
  // The repair happens before anything is placed: the repaired name is what meets the
  // user's files, and a repaired name never replaces one but takes the next number.
  testing::write_stored_zip(dir / "ab.zip", {{"a:b.txt", "theirs"}});
  for (const auto policy :
       {ConflictPolicy::skip, ConflictPolicy::rename, ConflictPolicy::overwrite}) {
    const auto out = dir / ("out-" + std::string(conflict_text(policy)));
    write_file(out / "a:b.txt", "mine");
    write_file(out / "a_b.txt", "mine too");
    EXPECT_EQ(run_one(dir / "ab.zip", out, std::nullopt, policy), (ExtractSummary{1, {}, 1}));
    EXPECT_EQ(tree_of(out), (Tree{"a:b.txt", "a_b.txt", "a_b (1).txt"})) << conflict_text(policy);
    EXPECT_EQ(read_file(out / "a:b.txt"), "mine");
    EXPECT_EQ(read_file(out / "a_b.txt"), "mine too");
    EXPECT_EQ(read_file(out / "a_b (1).txt"), "theirs");
  }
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

// The user's own file for each of the archive's names, and one of their own: whatever the
// archive's passwords and damage, only the files that come out whole are placed, by the
// policy, and nothing of the user's is emptied, cut or removed.
TEST_P(EachProgram, PasswordFaultsAndDamageCostNoneOfTheUsersFiles) {
  const bool rar = GetParam() == std::string_view("7z") && testing::decodes_rar(seven_zip);
  const std::string big(100000, 'b');
  const auto aes = zip(
      "aes.zip", {{"statement.pdf", "the bank's statement"}, {"docs/a.txt", "a"}, {"big.bin", big}},
      {"-pright", "-mem=AES256"});
  // A line feed in the smallest encrypted name: 7-Zip lists it as "_".
  write_file(dir / "src-lf/new\nline.txt", "n");
  write_file(dir / "src-lf/report.txt", "the report");
  write_file(dir / "src-lf/photo.jpg", std::string(5000, 'p'));
  testing::make_zip(dir / "lf.zip", dir / "src-lf", {"-pright", "-mem=AES256"});
  // Entries under two passwords.
  write_file(dir / "one/docs/small.txt", "s");
  write_file(dir / "two/docs/sub/later.txt", std::string(3000, 'l'));
  write_file(dir / "two/top.dat", "dat");
  testing::make_zip(dir / "mixed.zip", dir / "one", {"-pone", "-mem=AES256"});
  testing::make_zip(dir / "mixed.zip", dir / "two", {"-ptwo", "-mem=AES256"});
  // Twelve bytes of a file's data damaged, with the right password: once in the largest
  // (stored last), once in the smallest.
  const auto damage = [&](std::string_view archive, const std::string& entry) {
    // Past the entry's local header, its AES salt and password check: its own data.
    std::string bytes = read_file(dir / archive);
    const std::size_t name_at = bytes.find(entry);
    const auto field = [&](std::size_t at) {
      return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    };
    const std::size_t data = name_at + field(name_at - 4) + field(name_at - 2) + 18;
    bytes.replace(data + 4, 12, std::string(12, '#'));
    write_file(dir / archive, bytes);
  };
  const std::string zdata(60000, 'z');
  zip("dmg-last.zip", {{"x.txt", "xx"}, {"y.txt", "yyy"}, {"z.bin", zdata}},
      {"-pright", "-mem=AES256", "-mx=0"});
  damage("dmg-last.zip", "z.bin");
  zip("dmg-small.zip", {{"s.txt", "ssssssssssssssssssssssss"}, {"t.bin", zdata}},
      {"-pright", "-mem=AES256", "-mx=0"});
  damage("dmg-small.zip", "s.txt");
  // No password, a damaged checksum: 7-Zip writes the file and says so.
  testing::write_stored_zip(dir / "crc.zip", {{"first.txt", "kept"}, {"second.txt", "12345"}});
  std::string crc = read_file(dir / "crc.zip");
  crc.replace(crc.find("12345"), 5, "54321");
  write_file(dir / "crc.zip", crc);

  struct Case {
    fs::path archive;
    std::optional<std::string> password;
    std::string reason;
    std::map<std::string, std::string> placed;  // what comes out whole, by name
    std::map<std::string, std::string> left;    // what a fresh destination holds besides
    std::vector<std::string> names;             // every file name of the archive
    std::optional<std::string> fresh_reason = std::nullopt;  // into a fresh one, where it differs
  };
  const std::vector<std::string> aes_names = {"statement.pdf", "docs/a.txt", "big.bin"};
  const std::vector<std::string> four = {"a.txt", "b.txt", "c.txt", "d.txt"};
  const auto from = [](const char* name) { return std::string("This is from ") + name; };
  std::vector<Case> cases = {
      {aes, "wrong", "bad password", {}, {}, aes_names},
      {aes, std::nullopt, "bad password", {}, {}, aes_names},
      {dir / "lf.zip",
       "wrong",
       "bad password",
       {},
       {},
       {"new_line.txt", "report.txt", "photo.jpg"}},
      {dir / "mixed.zip",
       "one",
       "bad password: 2 files were not extracted: docs/sub/later.txt, top.dat",
       {{"docs/small.txt", "s"}},
       {},
       {"docs/small.txt", "docs/sub/later.txt", "top.dat"}},
      {dir / "dmg-last.zip",
       "right",
       "bad password: 1 file was not extracted: z.bin",
       {{"x.txt", "xx"}, {"y.txt", "yyy"}},
       {},
       {"x.txt", "y.txt", "z.bin"}},
      {dir / "dmg-small.zip",
       "right",
       "bad password: 1 file was not extracted: s.txt",
       {{"t.bin", zdata}},
       {},
       {"s.txt", "t.bin"}},
      {dir / "crc.zip",
       std::nullopt,
       "7-Zip failed: ERROR: CRC Failed : second.txt; 1 file was not placed: second.txt "
       "(damaged, and its name is taken)",
       {{"first.txt", "kept"}},
       {{"second.txt", "54321"}},
       {"first.txt", "second.txt"},
       "7-Zip failed: ERROR: CRC Failed : second.txt; 1 damaged file was placed where its name "
       "was free: second.txt"},
  };
  if (rar) {
    for (const char* name :
         {"test_read_format_rar4_encrypted.rar", "test_read_format_rar5_encrypted.rar"}) {
      cases.push_back(
          {kRar / name,
           "password",
           "bad password: 1 file was not extracted: d.txt",
           {{"a.txt", from("a.txt")}, {"b.txt", from("b.txt")}, {"c.txt", from("c.txt")}},
           {},
           four});
      cases.push_back({kRar / name, "wrong", "bad password", {}, {}, four});
    }
  }
  // 7-Zip's own renaming: "name_1.ext".
  const auto renamed = [](const std::string& name) {
    const auto dot = name.rfind('.');
    return name.substr(0, dot) + "_1" + name.substr(dot);
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const auto policy :
         {ConflictPolicy::overwrite, ConflictPolicy::rename, ConflictPolicy::skip}) {
      const std::string label = platform::path_to_utf8(c.archive.filename()) + " " +
                                c.password.value_or("(none)") + " " +
                                std::string(conflict_text(policy));
      const auto out = dir / ("out" + std::to_string(++n));
      std::map<std::string, std::string> expected = {{"keep.me", "mine"}};
      for (const auto& name : c.names) {
        write_file(out / u8(name), "mine: " + name);
        expected[name] = "mine: " + name;
      }
      write_file(out / "keep.me", "mine");
      for (const auto& [name, bytes] : c.placed) {
        if (policy == ConflictPolicy::overwrite) expected[name] = bytes;
        if (policy == ConflictPolicy::rename) expected[renamed(name)] = bytes;
      }
      // Under skip every name is taken: 7-Zip has nothing to extract, and is not asked to,
      // as its own skip would succeed without opening anything.
      EXPECT_EQ(reasons(run_one(c.archive, out, c.password, policy)),
                policy == ConflictPolicy::skip ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.reason})
          << label;
      std::map<std::string, std::string> found;
      for (const auto& name : tree_of(out)) {
        if (!name.ends_with('/')) found[name] = read_file(out / u8(name));
      }
      EXPECT_EQ(found, expected) << label;

      // Into a fresh destination: what came out whole, or no folder at all.
      const auto fresh = dir / ("fresh" + std::to_string(n));
      EXPECT_EQ(reasons(run_one(c.archive, fresh, c.password, policy)),
                std::vector<std::string>{c.fresh_reason.value_or(c.reason)})
          << label;
      std::map<std::string, std::string> want = c.placed;
      want.insert(c.left.begin(), c.left.end());
      if (want.empty()) {
        EXPECT_FALSE(fs::exists(fresh)) << label;
        continue;
      }
      found.clear();
      for (const auto& name : tree_of(fresh)) {
        if (!name.ends_with('/')) found[name] = read_file(fresh / u8(name));
      }
      EXPECT_EQ(found, want) << label;
    }
  }
  // The retry with the right password finds only the user's files in the way.
  const auto retry = dir / "retry";
  write_file(retry / "statement.pdf", "mine");
  EXPECT_EQ(reasons(run_one(aes, retry, "wrong")), std::vector<std::string>{"bad password"});
  EXPECT_EQ(run_one(aes, retry, "right").succeeded, 1u);
  EXPECT_EQ(tree_of(retry),
            (Tree{"statement.pdf", "statement_1.pdf", "docs/", "docs/a.txt", "big.bin"}));
  EXPECT_EQ(read_file(retry / "statement.pdf"), "mine");
}

TEST_F(RealExtraction, AWrongZipCryptoPasswordThatPassesAnEmptyFilesCheckOpensNothing) {
  // ZipCrypto checks a password on one byte: one wrong password in 256 passes for a file,
  // and an empty file then tests as whole.
  const auto archive =
      zip("zc.zip",
          {{"empty.txt", ""}, {"report.txt", "the report"}, {"photo.jpg", std::string(5000, 'p')}},
          {"-pright", "-mem=ZipCrypto"});
  // Wrong passwords are tried on the empty file sixteen at a time until one passes.
  const auto passes = [&](const std::string& guess) {
    platform::Command test;
    test.program = seven_zip;
    test.args = {"t", "-y", "-spd", platform::path_to_utf8(archive), "-i!empty.txt"};
    test.stdin_bytes = guess + "\n";
    const auto ran = platform::run_and_collect(test);
    return ran && ran->status.success();
  };
  std::optional<std::string> lucky;
  for (int batch = 0; batch < 256 && !lucky; ++batch) {
    std::vector<std::pair<std::string, std::future<bool>>> tries;
    for (int i = 0; i < 16; ++i) {
      const std::string guess = "wrong" + std::to_string(batch * 16 + i);
      tries.emplace_back(guess, std::async(std::launch::async, passes, guess));
    }
    for (auto& [guess, passed] : tries) {
      if (passed.get() && !lucky) lucky = guess;
    }
  }
  ASSERT_TRUE(lucky) << "no wrong password passed the check";
  for (const auto policy : {ConflictPolicy::overwrite, ConflictPolicy::rename}) {
    const auto out = dir / ("out-" + std::string(conflict_text(policy)));
    for (const char* name : {"empty.txt", "report.txt", "photo.jpg"})
      write_file(out / name, std::string("mine: ") + name);
    EXPECT_EQ(reasons(run_one(archive, out, lucky, policy)),
              std::vector<std::string>{"bad password"});
    EXPECT_EQ(tree_of(out), (Tree{"empty.txt", "report.txt", "photo.jpg"}));
    EXPECT_EQ(read_file(out / "report.txt"), "mine: report.txt");
    EXPECT_EQ(read_file(out / "empty.txt"), "mine: empty.txt");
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
  // The user's own file of the listed name is no sign that the run wrote it.
  write_file(dir / "filtered/new_line.txt", "mine");
  const auto filtered = run_filtered(dir / "breaks.zip", dir / "filtered", {"txt"});
  EXPECT_EQ(reasons(filtered),
            std::vector<std::string>{"1 selected file was not extracted: 7-Zip does not find it "
                                     "by its listed name: new_line.txt"});
  EXPECT_EQ(filtered.healed, 1u);
  extracted.insert({"sub/", "sub/car_riage.txt", "new_line.txt"});
  EXPECT_EQ(tree_of(dir / "filtered"), extracted);
  EXPECT_EQ(read_file(dir / "filtered/new_line.txt"), "mine");
  extracted.erase("new_line.txt");

  // Without a filter both come out, and repair gives them the names the listing shows.
  EXPECT_EQ(run_one(dir / "breaks.zip", dir / "all"), (ExtractSummary{1, {}, 2}));
  extracted.insert("new_line.txt");
  EXPECT_EQ(tree_of(dir / "all"), extracted);
}

TEST_F(RealExtraction, PlacingNeverFollowsALinkSwappedInForAFolder) {
  // Someone who can rename entries in the destination swaps a folder for a link to another
  // place just as the run is about to enter it: the link is in the way, never entered.
  TempDir elsewhere;
  write_file(elsewhere / "a.txt", "theirs");
  const auto archive = zip("docs.zip", {{"docs/a.txt", "archive"}, {"docs/b.txt", "b"}});
  const auto out = dir / "out";
  write_file(out / "docs/mine.txt", "mine");
  set_entering_seam([&](const fs::path& folder) {
    if (folder.filename() != "docs") return;
    fs::rename(out / "docs", out / "moved");
    fs::create_directory_symlink(elsewhere.path(), out / "docs");
  });
  const auto summary = run_one(archive, out, std::nullopt, ConflictPolicy::overwrite);
  set_entering_seam(nullptr);
  EXPECT_EQ(summary, (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(tree_of(elsewhere.path()), Tree{"a.txt"});
  EXPECT_EQ(read_file(elsewhere / "a.txt"), "theirs");
  EXPECT_EQ(tree_of(out),
            (Tree{"docs", "moved/", "moved/mine.txt", "docs_1/", "docs_1/a.txt", "docs_1/b.txt"}));
}

TEST_F(RealExtraction, TwoRunsIntoOneFolderAtOnceKeepEachOthersFiles) {
  // One run meets a second password while the other extracts beside it.
  write_file(dir / "one/small.txt", "s");
  write_file(dir / "two/later.txt", std::string(3000, 'l'));
  testing::make_zip(dir / "mixed.zip", dir / "one", {"-pone", "-mem=AES256"});
  testing::make_zip(dir / "mixed.zip", dir / "two", {"-ptwo", "-mem=AES256"});
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i)
    files.emplace_back("many/f" + std::to_string(i) + ".txt", std::string(2000, 'x'));
  const auto many = zip("many.zip", files);
  const auto out = dir / "out";
  for (int round = 0; round < 3; ++round) {
    ExtractPlan failing;
    failing.archives = {{dir / "mixed.zip", ArchiveFormat::zip, out, "one"}};
    ExtractPlan good;
    good.conflict = ConflictPolicy::overwrite;
    good.archives = {{many, ArchiveFormat::zip, out, std::nullopt}};
    ExtractSummary first, second;
    std::thread beside([&] { second = extract_plan(seven_zip, good, [](ExtractProgress) {}); });
    for (int i = 0; i < 5; ++i)
      first = extract_plan(seven_zip, failing, [](ExtractProgress) {});
    beside.join();
    EXPECT_EQ(reasons(first),
              std::vector<std::string>{"bad password: 1 file was not extracted: later.txt"});
    EXPECT_EQ(second, (ExtractSummary{1, {}, 0}));
    EXPECT_EQ(tree_of(out / "many").size(), 300u);
  }
  for (const auto& name : tree_of(out))
    EXPECT_FALSE(name.starts_with(".quarvelin")) << name;
}

TEST_F(RealExtraction, OnlyAStaleStagingFolderOfOurOwnGoesWithTheNextRun) {
  const auto archive = zip("a.zip", {{"a.txt", "a"}});
  const auto out = dir / "out";
  // A staging folder as a run makes it, with something 7-Zip wrote in it.
  const auto staging = [&](const std::string& name, bool marker, fs::perms perms) {
    write_file(out / name / u8(kStagingOutputName) / "half.bin", "cut off");
    if (marker) write_file(out / name / u8(kStagingMarkerName), std::string(kStagingMarkerText));
    fs::permissions(out / name, perms);
  };
  // Left by a run that was killed: its lock is free. The process id in a name says nothing:
  // it may be another machine's or another container's.
  const std::string stale = ".quarvelin-staging-1-AbCd12";
  staging(stale, true, fs::perms::owner_all);
  // A run in progress elsewhere holds its lock.
  const std::string live = ".quarvelin-staging-2147483646-AbCd12";
  staging(live, true, fs::perms::owner_all);
  auto held = platform::Folder::open(out / live);
  ASSERT_TRUE(held && *held->try_lock());
  // The user's own folders of such names: no marker, or open to others.
  const std::string unmarked = ".quarvelin-staging-99999-abcdef";
  staging(unmarked, false, fs::perms::owner_all);
  const std::string open_to_all = ".quarvelin-staging-99999-AbCdEf";
  staging(open_to_all, true, fs::perms::all);
  write_file(out / ".quarvelin-staging-notes.txt", "mine");
  Tree expected = {"a.txt", ".quarvelin-staging-notes.txt"};
  for (const auto& name : {live, unmarked, open_to_all}) {
    expected.insert({name + "/", name + "/out/", name + "/out/half.bin"});
    if (name != unmarked) expected.insert(name + "/quarvelin-staging");
  }
  // Another user's, where this test may make one.
  const std::string theirs = ".quarvelin-staging-77-AbCd77";
  staging(theirs, true, fs::perms::owner_all);
  const bool chowned = testing::give_to_another_user(out / theirs);
  if (chowned) {
    expected.insert(
        {theirs + "/", theirs + "/out/", theirs + "/out/half.bin", theirs + "/quarvelin-staging"});
  } else {
    fs::remove_all(out / theirs);
  }
  EXPECT_EQ(run_one(archive, out), (ExtractSummary{1, {}, 0}));
  EXPECT_EQ(tree_of(out), expected);
}

}  // namespace
}  // namespace quarvelin::archive
