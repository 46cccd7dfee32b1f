// The reader of the argument "prefs": the file reader's rules with its own differences.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarvelin/preferences/preferences.hpp"

namespace quarvelin::prefs {
namespace {

using archive::ConflictPolicy;
using Kind = PrefsArgumentError::Kind;

// Parses the argument object with nlohmann and hands the resulting JSON value to the reader, as a
// caller would.
Result<Preferences, PrefsArgumentError> read(const std::string& args) {
  return read_prefs_argument(nlohmann::json::parse(args));
}

// Supplies three of the five members, so each case only has to give hotkey and conflict.
constexpr const char* kRest =
    R"("start_with_windows":false,"multi_routing":"custom","theme":"dark")";

TEST(ArgumentReader, ReadsTheRecord) {
  struct Case {
    std::string args;
    Preferences expected;
  };
  // Unlike the file reader, which reports a duplicate field, this reader keeps the last value of a
  // repeated name. Unknown members such as "x" and extra top-level keys such as "other" are
  // ignored.
  const Case cases[] = {
      {R"({"prefs":)" + preferences_to_json(default_preferences()) + "}", default_preferences()},
      {R"({"prefs":{"hotkey":"K","conflict":{"skip":null},"x":[1],)" + std::string(kRest) + "}}",
       {"K", false, ConflictPolicy::skip, MultiRouting::custom, "dark"}},
      // A repeated name keeps its last value.
      {R"({"prefs":{"hotkey":"A","hotkey":"B","conflict":"rename",)" + std::string(kRest) + "}}",
       {"B", false, ConflictPolicy::rename, MultiRouting::custom, "dark"}},
      {R"({"prefs":["F1",true,"overwrite",{"one_destination":null},"x"],"other":1})",
       {"F1", true, ConflictPolicy::overwrite, MultiRouting::one_destination, "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto prefs = read(c.args);
    ASSERT_TRUE(prefs.ok()) << prefs.error().message;
    EXPECT_EQ(*prefs, c.expected);
  }
}

TEST(ArgumentReader, MissingArgumentIsItsOwnError) {
  // An absent argument, a differently cased "Prefs", a non-object and null all give Missing, not
  // Invalid.
  for (const char* args : {R"({})", R"({"Prefs":{}})", R"([1])", "null"}) {
    SCOPED_TRACE(args);
    const auto prefs = read(args);
    ASSERT_FALSE(prefs.ok());
    EXPECT_EQ(prefs.error().kind, Kind::Missing);
  }
}

TEST(ArgumentReader, BrokenRecordsGiveTheReadersMessageWithoutPosition) {
  const std::string rest = kRest;
  struct Case {
    std::string prefs;
    std::string message;
  };
  // The messages match the file reader's without the line and column suffix. Where the readers
  // differ, six elements give "fewer elements in array" here instead of "trailing characters", and
  // a conflict map with zero or two keys gives an invalid value instead of "expected value". The
  // object arrives as nlohmann's default type, which keeps keys sorted, so conflict is checked
  // before hotkey.
  const Case cases[] = {
      {"null", "invalid type: unit value, expected struct Preferences"},
      {R"("x\"y")", "invalid type: string \"x\\\"y\", expected struct Preferences"},
      {"-3", "invalid type: integer `-3`, expected struct Preferences"},
      {R"(["Alt+E",false,"rename","custom"])",
       "invalid length 4, expected struct Preferences with 5 elements"},
      {R"(["Alt+E",false,"rename","custom","system",1])",
       "invalid length 6, expected fewer elements in array"},
      {R"(["Alt+E",false,"Skip","custom","system",1])",
       "unknown variant `Skip`, expected one of `overwrite`, `skip`, `rename`"},
      // Members are visited in byte order of their names: conflict before hotkey.
      {R"({"hotkey":5,"conflict":"Skip",)" + rest + "}",
       "unknown variant `Skip`, expected one of `overwrite`, `skip`, `rename`"},
      {R"({"hotkey":1.5,"conflict":"skip",)" + rest + "}",
       "invalid type: floating point `1.5`, expected a string"},
      {R"({"hotkey":"A","conflict":{},)" + rest + "}",
       "invalid value: map, expected map with a single key"},
      {R"({"hotkey":"A","conflict":{"skip":null,"rename":null},)" + rest + "}",
       "invalid value: map, expected map with a single key"},
      {R"({"hotkey":"A","conflict":5,)" + rest + "}",
       "invalid type: integer `5`, expected string or map"},
      {R"({"hotkey":"A","conflict":{"skip":1},)" + rest + "}",
       "invalid type: integer `1`, expected unit"},
      {R"({"hotkey":"A","conflict":"skip","start_with_windows":"no"})",
       "invalid type: string \"no\", expected a boolean"},
      {R"({"hotkey":"A","conflict":"skip","start_with_windows":true,"multi_routing":"custom"})",
       "missing field `theme`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefs);
    // Each record is wrapped as the value of "prefs".
    const auto prefs = read(R"({"prefs":)" + c.prefs + "}");
    ASSERT_FALSE(prefs.ok());
    // Every broken record must be Invalid and carry exactly the reader's message.
    EXPECT_EQ(prefs.error(), (PrefsArgumentError{Kind::Invalid, c.message}));
  }
}

}  // namespace
}  // namespace quarvelin::prefs
