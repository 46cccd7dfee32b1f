/*
 * Checks how serve_asset maps request paths to table keys, using both the real page build and
 * small fixture tables. It percent-decodes the path, drops one trailing "/", tries the path, then
 * its ".html" form, then its "/index.html" form, and falls back to the page shell. Only HTML
 * answers get the policy meta element. Serving fails only when the shell is needed and cannot be
 * decoded. content_type_for is checked separately against key extensions.
 */
#include "quarvelin/desktop/asset_server.hpp"

#include <gtest/gtest.h>

#include "fixture_table.hpp"
#include "quarvelin/test_support/scratch.hpp"

namespace quarvelin::desktop {
namespace {

using testing::FixtureTable;

// QUARVELIN_PAGE_DIST is a build-time definition naming the directory of the page build on disk.
const std::string kShellPath = QUARVELIN_PAGE_DIST "/index.html";

// The one stylesheet of the page build (its name carries a content hash).
std::string stylesheet_key(const AssetTable& table) {
  // Returns the first ".css" key in path order, or empty when there is none; the test asserts it
  // is not empty.
  for (const auto path : table.paths())
    if (path.ends_with(".css")) return std::string(path);
  return {};
}

// The body with the policy element taken out again, and the policy it carried.
std::pair<std::string, std::string> split_policy(const std::string& body) {
  const std::string opening = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  const std::size_t at = body.find(opening);
  // With no policy element, the body is returned unchanged and the policy is empty.
  if (at == std::string::npos) return {body, {}};
  const std::size_t end = body.find("\">", at);
  // The `+ 2` skips the closing `">`. The second string is the attribute text between the opening
  // and that quote, so it stays escaped.
  return {body.substr(0, at) + body.substr(end + 2),
          body.substr(at + opening.size(), end - at - opening.size())};
}

class RealPageServing : public ::testing::Test {
 protected:
  // Each test builds a fresh context from the real embedded table.
  const ApplicationContext context = generate_context(embedded_asset_table());
};

TEST_F(RealPageServing, AnswersThePathsOfThePage) {
  const std::string css = stylesheet_key(context.assets);
  ASSERT_FALSE(css.empty());
  std::string encoded_css = css;  // "/assets/index-…" with its first "-" encoded
  // Turning the first "-" into "%2d" checks that percent-decoding accepts lowercase hex digits.
  encoded_css.replace(encoded_css.find('-'), 1, "%2d");

  // Each pair maps a request to the key expected to be served. The last case replaces the first 8
  // characters, "/assets/", with "/assets%2F", so an encoded slash still reaches the stylesheet.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},  // its ".html" form
      {"/assets", "/index.html"},
      {"/assets/", "/index.html"},
      {"/no/such/page", "/index.html"},
      {"/favicon.png", "/favicon.png"},
      {"/favicon%2Epng", "/favicon.png"},
      {"/favicon.png/", "/favicon.png"},
      {"/favicon.png//", "/index.html"},  // only one trailing "/" goes
      {css, css},
      {encoded_css, css},
      {"/assets%2F" + css.substr(8), css},
  };
  for (const auto& [request, key] : cases) {
    const auto served = serve_asset(context, request);
    ASSERT_TRUE(served) << request;
    EXPECT_EQ(served->key, key) << request;
    EXPECT_EQ(served->content_type, content_type_for(key)) << request;
    const auto [body, policy] = split_policy(served->body);
    // Only the shell carries the policy. Once split_policy removes it, the body must equal the
    // file on disk byte for byte.
    if (key == "/index.html") {
      EXPECT_EQ(body, test_support::read_file(kShellPath)) << request;
      EXPECT_EQ(policy, page_policy(context, "/index.html")) << request;
    } else {
      EXPECT_EQ(served->body, *context.assets.get(key)) << request;
      EXPECT_EQ(policy, "") << request;
    }
  }
}

TEST_F(RealPageServing, ThePageShellCarriesThePolicyWithTheScriptHashesBeforeAnyScript) {
  const auto served = serve_asset(context, "/");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->content_type, "text/html; charset=utf-8");
  const auto& hashes = context.assets.script_hashes();
  ASSERT_EQ(hashes.size(), 2u);
  // The trailing ";" requires the two hashes to be the last sources of script-src, in table order.
  const std::string script_src = "script-src 'self' " + hashes[0] + " " + hashes[1] + ";";
  const std::size_t meta = served->body.find("<meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  EXPECT_NE(served->body.find(script_src, meta), std::string::npos) << served->body;
  EXPECT_NE(served->body.find("style-src 'self' 'unsafe-inline';", meta), std::string::npos);
  // The element must sit after "<head>" and before the first script and the charset meta, so the
  // policy applies before anything loads.
  EXPECT_LT(served->body.find("<head>"), meta);
  EXPECT_LT(meta, served->body.find("<script"));
  EXPECT_LT(meta, served->body.find("<meta charset"));
}

TEST(AssetServing, TriesTheHtmlFormThenTheIndexFormThenThePageShell) {
  FixtureTable fixture;
  // The escaped names are UTF-8 for "é" and U+FFFD. "/100%zz.txt" is a key that contains a literal
  // percent sign.
  fixture.file("/index.html", "<head></head>shell")
      .file("/about.html", "<head></head>about")
      .file("/docs/index.html", "<head></head>docs")
      .file("/guide.html", "<head></head>guide")
      .file("/guide/index.html", "<head></head>guide index")
      .file("/caf\xc3\xa9.txt", "accented")
      .file("/\xef\xbf\xbd.txt", "replaced")
      .file("/100%zz.txt", "literal percent")
      .file("/data.json", "{}");
  const ApplicationContext context = generate_context(fixture.table());

  // These cases show the lookup order: "/guide" finds "/guide.html" ahead of "/guide/index.html",
  // and "/docs" falls through to "/docs/index.html".
  const std::pair<std::string, std::string> cases[] = {
      {"/about", "/about.html"},         {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},     {"/docs/", "/docs/index.html"},
      {"/guide", "/guide.html"},         {"/caf%C3%A9.txt", "/caf\xc3\xa9.txt"},
      {"/%FF.txt", "/\xef\xbf\xbd.txt"},  // invalid UTF-8 is replaced
      {"/100%zz.txt", "/100%zz.txt"},     // "%" without two hex digits stays
      {"/100%7azz.txt", "/index.html"},   // "%7a" is "z": "/100zzz.txt" is no key
      {"/data.json", "/data.json"},      {"/missing", "/index.html"},
  };
  for (const auto& [request, key] : cases) {
    const auto served = serve_asset(context, request);
    ASSERT_TRUE(served) << request;
    EXPECT_EQ(served->key, key) << request;
  }
  // ".json" has no type of its own, so it falls back to the generic octet stream.
  EXPECT_EQ(serve_asset(context, "/data.json")->content_type, "application/octet-stream");
  // The fixture shell "/about.html" gets the element right after "<head>", carrying the policy
  // page_policy gives for that key.
  EXPECT_EQ(serve_asset(context, "/about")->body,
            "<head>" + std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                page_policy(context, "/about.html") + "\"></head>about");
}

TEST(AssetServing, FailsOnlyWhenThePageShellItselfDoesNotDecode) {
  FixtureTable fixture;
  // The shell's stream is not brotli. Requests that reach the shell, "/" and unknown paths, fail,
  // while "/app.js" still decodes and is served.
  fixture.stream("/index.html", "not a brotli stream").file("/app.js", "run()");
  const ApplicationContext context = generate_context(fixture.table());
  EXPECT_FALSE(serve_asset(context, "/"));
  EXPECT_FALSE(serve_asset(context, "/missing"));
  const auto script = serve_asset(context, "/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "run()");
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
}

TEST(AssetServing, ContentTypeFollowsTheKeysExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/index-x.css", "text/css; charset=utf-8"},
      {"/favicon.png", "image/png"},
      {"/assets/Geist-x.woff2", "font/woff2"},
      {"/data.json", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/.png", "application/octet-stream"},  // a leading dot starts no extension
      {"/x.png/readme", "application/octet-stream"},
  };
  // Only a final extension after a name counts: "/.png" and "/x.png/readme" both get the generic
  // type.
  for (const auto& [key, type] : cases)
    EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace quarvelin::desktop
