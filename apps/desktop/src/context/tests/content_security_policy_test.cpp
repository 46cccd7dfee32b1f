/*
 * Checks the policy text against the policy the page's browser tests use, shows where extra script
 * sources go, and shows where insert_policy_meta places the element and how it escapes the
 * content.
 */
#include "quarvelin/desktop/content_security_policy.hpp"

#include <gtest/gtest.h>

namespace quarvelin::desktop {
namespace {

// The policy the page's browser tests serve the page with (tests/browser/server.mjs).
constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src ipc: http://ipc.localhost; "
    "object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

// The expected text is the policy the page's browser tests use, so these two must stay the same.
TEST(ContentSecurityPolicy, ComposesTheTenDirectivesInOrder) {
  EXPECT_EQ(compose_policy(application_policy()), kPagePolicy);
}

TEST(ContentSecurityPolicy, ExtraScriptSourcesFollowSelfInScriptSrcOnly) {
  const std::vector<std::string> extra = {"'sha256-one'", "'sha256-two'"};
  std::string expected(kPagePolicy);
  // 17 is the length of "script-src 'self'", the span that is replaced.
  expected.replace(expected.find("script-src 'self'"), 17,
                   "script-src 'self' 'sha256-one' 'sha256-two'");
  EXPECT_EQ(compose_policy(application_policy(), extra), expected);
}

TEST(ContentSecurityPolicy, MetaElementGoesFirstIntoTheHead) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"P\">";
  // The cases cover: a normal head; uppercase tags with attributes; no head, so the element goes
  // after html; only a doctype; neither tag, so it goes at the start; and empty input, which gives
  // the element alone.
  const std::pair<std::string, std::string> cases[] = {
      {"<!doctype html>\n<html lang=\"en\">\n  <head>\n    <meta charset=\"UTF-8\" />\n"
       "    <script type=\"module\" src=\"/a.js\"></script>\n  </head>\n</html>",
       "<!doctype html>\n<html lang=\"en\">\n  <head>" + meta +
           "\n    <meta charset=\"UTF-8\" />\n    <script type=\"module\" src=\"/a.js\"></script>"
           "\n  </head>\n</html>"},
      {"<HTML><HEAD profile=\"x\"><TITLE>t</TITLE></HEAD></HTML>",
       "<HTML><HEAD profile=\"x\">" + meta + "<TITLE>t</TITLE></HEAD></HTML>"},
      // Without a head element, the parser opens the head at the first meta element.
      {"<!DOCTYPE html><html><body><header>h</header></body></html>",
       "<!DOCTYPE html><html>" + meta + "<body><header>h</header></body></html>"},
      {"<!doctype html><header>h</header>", "<!doctype html>" + meta + "<header>h</header>"},
      {"<p>fragment</p>", meta + "<p>fragment</p>"},
      {"", meta},
  };
  for (const auto& [html, expected] : cases)
    EXPECT_EQ(insert_policy_meta(html, "P"), expected) << html;
}

TEST(ContentSecurityPolicy, MetaContentIsEscapedForItsAttribute) {
  // Double quotes, "&", "<" and ">" are escaped, and single quotes are left as they are.
  EXPECT_EQ(insert_policy_meta("<head>", "a \"b\" & <c> 'd'"),
            "<head><meta http-equiv=\"Content-Security-Policy\" "
            "content=\"a &quot;b&quot; &amp; &lt;c&gt; 'd'\">");
}

}  // namespace
}  // namespace quarvelin::desktop
