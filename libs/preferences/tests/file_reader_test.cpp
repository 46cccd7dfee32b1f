// The file reader: well-formed files load, and each broken one gives its exact message.
#include <gtest/gtest.h>

#include <string>

#include "quarvelin/preferences/preferences.hpp"
#include "test_support.hpp"

namespace quarvelin::prefs {
namespace {

using archive::ConflictPolicy;

using testing::kDefaultsFile;

// Replaces the first occurrence of from. The expectation flags a pattern the text lacks, so a case
// cannot quietly test an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(FileReader, ReadsObjectsInAnyOrderAndTheArrayForm) {
  struct Case {
    std::string text;
    Preferences expected;
  };
  const Case cases[] = {
      {std::string(kDefaultsFile), default_preferences()},
      {"\r\n\t {\"theme\":\"dark\",\"multi_routing\":\"custom\",\"conflict\":{\"skip\":null},"
       "\"start_with_windows\":true,\"hotkey\":\"Ctrl+F5\"} \n",
       {"Ctrl+F5", true, ConflictPolicy::skip, MultiRouting::custom, "dark"}},
      {"[\"F1\",false,\"overwrite\",{\"one_destination\" : null},\"light\"]",
       {"F1", false, ConflictPolicy::overwrite, MultiRouting::one_destination, "light"}},
      // Unknown members are skipped whatever they hold; escapes in names count.
      {R"({"extra":{"a":["\ud83d\ude00\u0000\/",-1.5e+3,1e400,0,[],{},null,true]},
           "hot\u006bey":"K","start_with_windows":false,"conflict":"rename",
           "Theme":1,"multi_routing":"custom","theme":"\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t"})",
       {"K", false, ConflictPolicy::rename, MultiRouting::custom,
        "\xC3\xA9\xF0\x9F\x98\x80\"\\/\b\f\n\r\t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto prefs = parse_preferences_text(c.text);
    ASSERT_TRUE(prefs.ok()) << prefs.error();
    EXPECT_EQ(*prefs, c.expected);
  }
}

TEST(FileReader, BrokenTextsGiveTheirMessageAndPosition) {
  // The defaults file is the base for cases that change one part of it.
  const std::string defaults(kDefaultsFile);
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF" + defaults, "expected value at line 1 column 1"},
      {defaults + "x", "trailing characters at line 7 column 2"},
      {defaults + "\n{}", "trailing characters at line 8 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {replaced(defaults, ",\n  \"theme\": \"system\"", ""),
       "missing field `theme` at line 6 column 1"},
      {replaced(defaults, "  \"hotkey\": \"Alt+E\",\n", ""),
       "missing field `hotkey` at line 6 column 1"},
      {R"({"hotkey":"a","hotkey":"b"})", "duplicate field `hotkey` at line 1 column 22"},
      {replaced(defaults, "\"rename\"", "\"Skip\""),
       "unknown variant `Skip`, expected one of `overwrite`, `skip`, `rename` at line 4 "
       "column 20"},
      {replaced(defaults, "\"each_own_subfolder\"", "{\"Custom\": null}"),
       "unknown variant `Custom`, expected one of `one_destination`, `each_own_subfolder`, "
       "`custom` at line 5 column 28"},
      {R"(["Alt+E",false,"rename","custom"])",
       "invalid length 4, expected struct Preferences with 5 elements at line 1 column 33"},
      {"[]", "invalid length 0, expected struct Preferences with 5 elements at line 1 column 2"},
      {R"(["Alt+E",false,"rename","custom","system",1])",
       "trailing characters at line 1 column 43"},
      {R"(["Alt+E",false,"rename","custom","system",])", "trailing comma at line 1 column 43"},
      {R"(["Alt+E",])", "trailing comma at line 1 column 10"},
      {R"({"hotkey":"a",})", "trailing comma at line 1 column 15"},
      {"\"x\"", "invalid type: string \"x\", expected struct Preferences at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct Preferences at line 1 column 1"},
      {"-1.50",
       "invalid type: floating point `-1.5`, expected struct Preferences at line 1 column 5"},
      {"null", "invalid type: unit value, expected struct Preferences at line 1 column 4"},
      {R"({"hotkey":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"hotkey":true})", "invalid type: boolean `true`, expected a string at line 1 column 14"},
      {R"({"theme":[1]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"start_with_windows":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 27"},
      {R"({"start_with_windows":{}})", "invalid type: map, expected a boolean at line 1 column 22"},
      {R"({"conflict":{"skip":1}})",
       "invalid type: integer `1`, expected unit at line 1 column 21"},
      {R"({"conflict":{}})", "expected value at line 1 column 14"},
      {R"({"conflict":{"skip":null,"rename":null}})", "expected value at line 1 column 24"},
      {R"({"conflict":5})", "expected value at line 1 column 13"},
      {R"({"conflict":"skip" "x"})", "expected `,` or `}` at line 1 column 20"},
      {R"({"hotkey" "x"})", "expected `:` at line 1 column 11"},
      {R"({5:1})", "key must be a string at line 1 column 2"},
      {R"({"hotkey":"abc)", "EOF while parsing a string at line 1 column 14"},
      {"{\"hotkey\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a "
       "string at line 1 column 13"},
      {R"({"hotkey":"\ud800"})", "unexpected end of hex escape at line 1 column 18"},
      {R"({"hotkey":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 17"},
      {R"({"hotkey":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 23"},
      {R"({"hotkey":"\u12G4"})", "invalid escape at line 1 column 17"},
      {R"({"hotkey":tru})", "expected ident at line 1 column 14"},
      {R"({"hotkey":1e400})", "number out of range at line 1 column 15"},
      {R"({"hotkey":01})", "invalid number at line 1 column 12"},
      {R"({"hotkey":1.})", "invalid number at line 1 column 13"},
      // Skipped members must still be well-formed.
      {R"({"extra":"\x"})", "invalid escape at line 1 column 12"},
      {R"({"extra":[1,]})", "expected value at line 1 column 13"},
      {R"({"extra":[1 2]})", "expected `,` or `]` at line 1 column 13"},
      {R"({"extra":{"a":1,}})", "key must be a string at line 1 column 17"},
      {R"({"extra":{"a" 1}})", "expected `:` at line 1 column 15"},
      {R"({"extra":[[[{"a":[)", "EOF while parsing a list at line 1 column 18"},
      {R"({"extra":-})", "invalid number at line 1 column 11"},
      {R"({"extra":nul})", "expected ident at line 1 column 13"},
  };
  // Each case must fail, and the error text is compared in full, position included. For conflict,
  // a number or a map without exactly one key gives "expected value" here, not the argument
  // reader's typed messages.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto prefs = parse_preferences_text(c.text);
    ASSERT_FALSE(prefs.ok());
    EXPECT_EQ(prefs.error(), c.message);
  }
}

TEST(FileReader, DeeplyNestedSkippedValuesLoad) {
  // Builds 100000 nested arrays inside a skipped member. The test passes only if skipping copes
  // with that depth and the record still reads as the defaults.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Inserted right after the opening brace, so the deep member comes before all five real ones.
  const std::string text = replaced(std::string(kDefaultsFile), "{", "{\"deep\": " + deep + ",");
  const auto prefs = parse_preferences_text(text);
  ASSERT_TRUE(prefs.ok()) << prefs.error();
  EXPECT_EQ(*prefs, default_preferences());
}

}  // namespace
}  // namespace quarvelin::prefs
