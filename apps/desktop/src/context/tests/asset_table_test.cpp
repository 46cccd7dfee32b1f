/*
 * Checks AssetTable against the page build on disk and against fixture tables. The embedded table
 * must hold exactly the files of the build directory, byte for byte, and carry two distinct script
 * hashes that every page gets. Lookups must be exact and decode the stored stream. A stream that
 * does not decode counts as missing, though its key is still listed in paths().
 */
#include "quarvelin/desktop/asset_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fixture_table.hpp"
#include "quarvelin/test_support/scratch.hpp"

namespace quarvelin::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FixtureTable;

TEST(EmbeddedAssetTable, HoldsEveryFileOfThePageBuildByteForByte) {
  const AssetTable table = embedded_asset_table();
  std::set<std::string> dist_paths;
  // Every regular file under the build directory must be in the table with the same bytes. After
  // the loop, the key set must equal these URLs, with nothing extra.
  for (const auto& entry : fs::recursive_directory_iterator(QUARVELIN_PAGE_DIST)) {
    if (!entry.is_regular_file()) continue;
    // For example, <dist>/assets/x.js becomes "/assets/x.js", with forward slashes on every
    // platform.
    const std::string url =
        "/" + entry.path().lexically_relative(QUARVELIN_PAGE_DIST).generic_string();
    dist_paths.insert(url);
    const auto bytes = table.get(url);
    ASSERT_TRUE(bytes) << url;
    EXPECT_EQ(*bytes, test_support::read_file(entry.path())) << url;
  }
  const auto keys = table.paths();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), dist_paths);
  EXPECT_TRUE(dist_paths.contains("/index.html"));
  EXPECT_TRUE(dist_paths.contains("/favicon.png"));
}

TEST(EmbeddedAssetTable, PagesGetTheTwoScriptHashesAndNothingOfTheirOwn) {
  const AssetTable table = embedded_asset_table();
  ASSERT_EQ(table.script_hashes().size(), 2u);
  for (const auto& hash : table.script_hashes()) {
    // The 53 characters are the 8 of "'sha256-", the 44 base64 characters of a 32-byte digest
    // ending in "=", and the closing quote.
    EXPECT_EQ(hash.size(), 53u) << hash;
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
  }
  EXPECT_NE(table.script_hashes()[0], table.script_hashes()[1]);
  // "/index.html" has no digests of its own, so it gets just the two shared hashes.
  EXPECT_EQ(table.page_hashes("/index.html"), table.script_hashes());
}

TEST(AssetTable, PageHashesAppendThePagesOwnDigests) {
  // The arguments are the shared hashes, then the per-page digests keyed by path. A page's own
  // digests follow the shared ones; pages without an entry get only the shared ones.
  const AssetTable table = FixtureTable().table({"'a'", "'b'"}, {{"/inline.html", {"'c'"}}});
  EXPECT_EQ(table.page_hashes("/inline.html"), (std::vector<std::string>{"'a'", "'b'", "'c'"}));
  EXPECT_EQ(table.page_hashes("/other.html"), (std::vector<std::string>{"'a'", "'b'"}));
}

TEST(AssetTable, LooksUpExactPathsAndTreatsStreamsThatDoNotDecodeAsMissing) {
  const std::string text = "body { color: red; }\n";
  // good is a valid stream. Cutting one byte, adding one, junk bytes and an empty stream must each
  // read as missing.
  const std::string good = *embedder::brotli_compress(text);
  FixtureTable fixture;
  fixture.file("/b.css", text)
      .file("/a.txt", "")
      .stream("/cut.css", good.substr(0, good.size() - 1))
      .stream("/tail.css", good + "x")
      .stream("/junk.css", "\x1b\xff\x13 not brotli")
      .stream("/nothing.css", "");
  const AssetTable table = fixture.table();

  // Lookups are case-sensitive, need the leading "/", and never strip a trailing "/". An empty
  // file decodes to "" rather than to none.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/b.css", text},     {"/a.txt", ""}, {"/cut.css", {}}, {"/tail.css", {}}, {"/junk.css", {}},
      {"/nothing.css", {}}, {"/B.css", {}}, {"b.css", {}},    {"/b.css/", {}},   {"/", {}},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(table.get(path), expected) << path;
  // paths() is sorted and includes the streams that fail to decode.
  EXPECT_EQ(table.paths(),
            (std::vector<std::string_view>{"/a.txt", "/b.css", "/cut.css", "/junk.css",
                                           "/nothing.css", "/tail.css"}));
}

}  // namespace
}  // namespace quarvelin::desktop
