#include "quarvelin/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quarvelin::platform;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      // A truncated three-byte sequence is one replacement, not two.
      {"x\xE2\x82", "x\xEF\xBF\xBD"},
      // A surrogate encoding: the lead is invalid before ED A0, then two lone continuations.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong forms are invalid lead bytes.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98" "A", "\xEF\xBF\xBD" "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    // The same inside ASCII text, at every offset of an eight-byte word and across its end.
    for (std::size_t before = 0; before <= 17; ++before) {
      const std::string head(before, 'a'), tail(before % 11, 'z');
      EXPECT_EQ(utf8_lossy(head + c.in + tail), head + c.out + tail) << before << c.in;
      EXPECT_EQ(is_valid_utf8(head + c.in + tail), c.in == c.out) << before << c.in;
    }
  }
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode("  \t pass \r\n"), "pass");
  EXPECT_EQ(trim_unicode("\xC2\xA0" "x" "\xE3\x80\x80"), "x");  // NBSP and ideographic space
  EXPECT_EQ(trim_unicode("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space stays
  EXPECT_EQ(trim_unicode_end("  a b  "), "  a b");
  EXPECT_EQ(trim_unicode_start("  a b  "), "a b  ");
  EXPECT_TRUE(is_blank_unicode(" \t\xE2\x80\xA8"));
  EXPECT_FALSE(is_blank_unicode(" . "));
}

TEST(AsciiFold, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("ZIP \xC3\x84"), "zip \xC3\x84");  // Ä stays
  EXPECT_TRUE(ascii_iequals("Rar", "rAR"));
  EXPECT_FALSE(ascii_iequals("rar", "ra"));
}
