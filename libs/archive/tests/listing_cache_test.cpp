// The listing cache: what it keys by, what it keeps, and that an extraction right after an
// inspection lists nothing again, yet 7-Zip still checks the password.
#include <gtest/gtest.h>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

namespace fs = std::filesystem;
using testing::fake_calls;
using testing::fake_line;
using testing::TempDir;

// password_digest trims surrounding blanks and treats a blank password like no password, so two
// inputs that reach 7-Zip as the same line share one key, while a change of letter case gives
// another key.
TEST(PasswordDigest, KeysByWhat7ZipReceivesAndNeverByThePasswordAlone) {
  EXPECT_EQ(password_digest(std::nullopt), password_digest(""));
  EXPECT_EQ(password_digest(std::nullopt), password_digest(" \t"));
  EXPECT_EQ(password_digest(" secret "), password_digest("secret"));
  EXPECT_NE(password_digest("secret"), password_digest("Secret"));
  EXPECT_NE(password_digest("secret"), password_digest(std::nullopt));
  // Salted: not the plain digest of the password, which a table could undo.
  EXPECT_NE(password_digest("secret"), platform::sha256("secret"));
  // Nor is it the digest of the line written to 7-Zip's standard input, the password followed by a
  // line feed.
  EXPECT_NE(password_digest("secret"), platform::sha256("secret\n"));
}

// Entries are named name0, name1 and so on, with sizes 0, 1, 2 and so on, so listings made with
// different names but the same count have equal shapes and different contents.
std::shared_ptr<const Listing> listing_of(std::size_t entries, std::string_view name = "f") {
  auto listing = std::make_shared<Listing>();
  for (std::size_t i = 0; i < entries; ++i)
    listing->entries.push_back({std::string(name) + std::to_string(i), i, false, false});
  return listing;
}

// The key holds the program, the archive path and the password digest, and the file identity is
// compared on each lookup, not stored as part of the key.
TEST(ListingCache, HitsOnlyWhileTheArchiveIsUnchanged) {
  ListingCache cache(1 << 20);
  const ListingCache::Key key{"7z", "/a.zip", password_digest("pw")};
  platform::FileIdentity identity{1, 2, 3, 4, 5, false};
  const auto listing = listing_of(3);
  cache.store(key, identity, listing);
  EXPECT_EQ(cache.find(key, identity), listing);

  // Every part of the key must match: a password that differs only in case, or another program,
  // misses even with the same identity.
  ListingCache::Key other = key;
  other.password = password_digest("PW");
  EXPECT_EQ(cache.find(other, identity), nullptr);
  other = key;
  other.program = "7zz";
  EXPECT_EQ(cache.find(other, identity), nullptr);

  // Any change of the file drops its listing.
  auto changed = identity;
  changed.modified += 1;
  EXPECT_EQ(cache.find(key, changed), nullptr);
  // The earlier lookup with the changed identity removed the entry rather than only missing it, so
  // the original identity no longer finds it and the footprint falls to zero.
  EXPECT_EQ(cache.find(key, identity), nullptr);
  EXPECT_EQ(cache.footprint(), 0u);
}

TEST(ListingCache, IsBoundedByFootprintAndDropsTheLeastRecentlyUsed) {
  const auto one = listing_of(100, "a");
  // The budget is two and a half listings of 100 entries, so two such listings fit and a third
  // forces one out.
  ListingCache cache(one->footprint() * 2 + one->footprint() / 2);
  const platform::FileIdentity identity{};
  const ListingCache::Key a{"7z", "/a.zip", {}}, b{"7z", "/b.zip", {}}, c{"7z", "/c.zip", {}};
  cache.store(a, identity, one);
  cache.store(b, identity, listing_of(100, "b"));
  // This lookup makes b the least recently used, so storing c evicts b and not a.
  EXPECT_NE(cache.find(a, identity), nullptr);  // a is now the most recently used
  cache.store(c, identity, listing_of(100, "c"));
  EXPECT_NE(cache.find(a, identity), nullptr);
  EXPECT_EQ(cache.find(b, identity), nullptr);
  EXPECT_NE(cache.find(c, identity), nullptr);
  EXPECT_LE(cache.footprint(), one->footprint() * 2 + one->footprint() / 2);

  // A listing larger than the whole budget is not kept, and pushes nothing out.
  cache.store({"7z", "/huge.zip", {}}, identity, listing_of(1000));
  EXPECT_EQ(cache.find({"7z", "/huge.zip", {}}, identity), nullptr);
  EXPECT_NE(cache.find(a, identity), nullptr);
  cache.clear();
  EXPECT_EQ(cache.footprint(), 0u);
}

// listing_cache() returns one cache that outlives a single test, so each test empties it first and
// no earlier listing can cause a hit.
class CachedListing : public ::testing::Test {
 protected:
  void SetUp() override { listing_cache().clear(); }
  // Extracts one archive as a zip into dir/out through the fake 7-Zip, with the given password,
  // and reports progress to the recorder.
  ExtractSummary extract(const fs::path& archive, std::optional<std::string> password) {
    ExtractPlan plan;
    plan.archives.push_back({archive, ArchiveFormat::zip, dir / "out", std::move(password)});
    return extract_plan(testing::fake_seven_zip(), plan, recorder.callback());
  }
  // The archive file also serves as the fake's script: fake_line entries give the output for each
  // command, and fake_calls reads back the calls made, whose first argument is the command letter,
  // such as "l" or "x".
  static std::vector<std::string> commands(const fs::path& script) {
    std::vector<std::string> out;
    for (const auto& call : fake_calls(script))
      out.push_back(call.args.at(0));
    return out;
  }
  TempDir dir;
  testing::Recorder recorder;
};

// The inspection passes " pw " and the extraction "pw"; both trim to the same digest, so the
// extraction finds the listing and runs only "x".
TEST_F(CachedListing, AnExtractionAfterAnInspectionListsNothingAgain) {
  const auto archive = dir / "a.zip";
  testing::write_file(archive, fake_line("list.out", "Path = a.txt\nSize = 3\n") +
                                   fake_line("extract.out", "- a.txt\n"));
  ASSERT_TRUE(list_entries(testing::fake_seven_zip(), archive, " pw ").ok());
  EXPECT_EQ(extract(archive, "pw").succeeded, 1u);
  EXPECT_EQ(commands(archive), (std::vector<std::string>{"l", "x"}));
  EXPECT_EQ(fake_calls(archive).at(1).stdin_bytes, "pw\n");  // 7-Zip still gets the password

  // Another password, or the same file changed: listed anew.
  EXPECT_EQ(extract(archive, "other").succeeded, 1u);
  // The rewrite repeats until the identity differs, because one rewrite of the same bytes may
  // leave every compared field unchanged.
  const auto before = platform::file_identity(archive, true).value();
  while (platform::file_identity(archive, true).value() == before)
    testing::write_file(archive, testing::read_file(archive));
  EXPECT_EQ(extract(archive, "pw").succeeded, 1u);
  // In order: the inspection, the hit, then a list and an extract each for the other password and
  // for the changed file.
  EXPECT_EQ(commands(archive), (std::vector<std::string>{"l", "x", "l", "x", "l", "x"}));
}

// Only a part of the identity other than the size, the bytes and the modification time tells the
// renamed copy from the listed file, and that alone must make the cache miss.
TEST_F(CachedListing, AnotherFileOfTheSameSizeAndTimeIsAnotherArchive) {
  const auto archive = dir / "a.zip";
  const std::string script = fake_line("list.out", "Path = a.txt\n");
  testing::write_file(archive, script);
  ASSERT_TRUE(list_entries(testing::fake_seven_zip(), archive, std::nullopt).ok());
  // The same bytes and modification time under the same name, but a new file.
  testing::write_file(dir / "copy.zip", script);
  fs::last_write_time(dir / "copy.zip", fs::last_write_time(archive));
  fs::rename(dir / "copy.zip", archive);
  EXPECT_EQ(extract(archive, std::nullopt).succeeded, 1u);
  // The inspection's list, then a fresh list and the extraction.
  EXPECT_EQ(commands(archive), (std::vector<std::string>{"l", "l", "x"}));
}

class CachedRealListing : public testing::WithRealSevenZip {
 protected:
  void SetUp() override {
    WithRealSevenZip::SetUp();
    listing_cache().clear();
  }
};

// The listing is stored under the digest of "wrong", so the first extraction hits the cache; 7-Zip
// still rejects that password on extraction, and the run with no password fails the same way.
TEST_F(CachedRealListing, AHitNeverSkips7ZipsPasswordCheck) {
  testing::write_file(dir / "src/s.txt", "secret");
  testing::make_zip(dir / "zc.zip", dir / "src", {"-pS3cret", "-mem=ZipCrypto"});
  // Plain headers list with any password; the listing is kept under the wrong one.
  ASSERT_TRUE(list_entries(seven_zip, dir / "zc.zip", "wrong").ok());
  testing::Recorder recorder;
  ExtractPlan plan;
  plan.archives = {{dir / "zc.zip", ArchiveFormat::zip, dir / "bad", "wrong"},
                   {dir / "zc.zip", ArchiveFormat::zip, dir / "none", std::nullopt},
                   {dir / "zc.zip", ArchiveFormat::zip, dir / "good", "S3cret"}};
  const auto summary = extract_plan(seven_zip, plan, recorder.callback());
  // Only the third job, with the right password, succeeds, and its file holds the original text.
  EXPECT_EQ(summary.succeeded, 1u);
  ASSERT_EQ(summary.failed.size(), 2u);
  EXPECT_EQ(summary.failed[0].reason, "bad password");
  EXPECT_EQ(summary.failed[1].reason, "bad password");
  EXPECT_EQ(testing::read_file(dir / "good/s.txt"), "secret");
}

}  // namespace
}  // namespace quarvelin::archive
