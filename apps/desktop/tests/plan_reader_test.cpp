/*
 * Checks read_extract_plan, which reads the extraction plan from JSON in either the keyed object
 * form or the positional array form. Enumerations may be a lowercase string or a single-key object
 * holding null. Successful reads are compared with a whole ExtractPlan. Failures are compared by
 * their exact message text, which names the type or shape that was expected.
 */
#include "commands/plan_reader.hpp"

#include <gtest/gtest.h>

namespace quarvelin::desktop {
namespace {

using archive::ArchiveFormat;
using archive::ArchiveTarget;
using archive::ConflictPolicy;
using archive::ExtractPlan;

const Json kTarget = {{"path", "/in/a.zip"}, {"format", "zip"}, {"destination", "/out/a"}};

// Wraps one target in a plan with conflict skip and no extensions, so a rejection case only varies
// the target.
Json plan_with(Json target) {
  return {{"archives", Json::array({std::move(target)})}, {"conflict", "skip"}};
}

TEST(PlanReader, ReadsTheObjectAndArrayForms) {
  const ArchiveTarget a{"/in/a.zip", ArchiveFormat::zip, "/out/a", std::nullopt};
  struct Case {
    const char* what;
    Json json;
    ExtractPlan plan;
  };
  // The array form is positional: archives, conflict, extensions, with each target as path,
  // format, destination, password. An absent or null password or extension list reads as an empty
  // optional. An empty string or empty array is kept as a present, empty value.
  const Case cases[] = {
      {"objects without optional keys", plan_with(kTarget), {{a}, ConflictPolicy::skip, {}}},
      {"arrays",
       Json::parse(R"([[["/in/a.zip","rar","/out/a",null]],"overwrite",null])"),
       {{{"/in/a.zip", ArchiveFormat::rar, "/out/a", {}}}, ConflictPolicy::overwrite, {}}},
      {"null password and extensions, unknown keys ignored",
       Json::parse(R"({"archives":[{"path":"/in/a.zip","format":"zip","destination":"/out/a",
          "password":null,"name":"a.zip"}],"conflict":"skip","extensions":null,"extra":1})"),
       {{a}, ConflictPolicy::skip, {}}},
      {"empty password and extension list stay empty",
       Json::parse(R"({"archives":[{"path":"","format":"zip","destination":"/out/a",
          "password":""}],"conflict":"rename","extensions":[]})"),
       {{{"", ArchiveFormat::zip, "/out/a", ""}},
        ConflictPolicy::rename,
        std::vector<std::string>{}}},
      {"enumerations as single-key objects",
       Json::parse(R"({"archives":[["/in/a.zip",{"zip":null},"/out/a","pw"]],
          "conflict":{"rename":null},"extensions":["txt","JPG"]})"),
       {{{"/in/a.zip", ArchiveFormat::zip, "/out/a", "pw"}},
        ConflictPolicy::rename,
        std::vector<std::string>{"txt", "JPG"}}},
      {"no archives",
       Json::parse(R"({"archives":[],"conflict":"skip"})"),
       {{}, ConflictPolicy::skip, {}}},
  };
  // ASSERT stops at the first failing read, so value() is never taken from an error.
  for (const auto& c : cases) {
    auto read = read_extract_plan(c.json);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
    EXPECT_EQ(read.value(), c.plan) << c.what;
  }
}

TEST(PlanReader, RejectionsNameWhatWasExpected) {
  Json no_destination = kTarget;
  no_destination.erase("destination");
  Json capital_format = kTarget;
  capital_format["format"] = "ZIP";
  Json numeric_path = kTarget;
  numeric_path["path"] = 5;
  Json two_formats = kTarget;
  two_formats["format"] = {{"zip", nullptr}, {"rar", nullptr}};
  Json format_number = kTarget;
  format_number["format"] = 5;
  Json format_with_value = kTarget;
  format_with_value["format"] = {{"zip", 1}};
  Json numeric_password = kTarget;
  numeric_password["password"] = 5;

  // A plan array needs exactly three elements and a target array four, with null extensions or
  // password counted. Format and conflict names are case-sensitive. A single-key object must hold
  // null, so zip mapped to 1 is refused while zip mapped to null is read.
  const std::pair<Json, std::string> cases[] = {
      {"x", "invalid type: string \"x\", expected struct ExtractPlan"},
      {nullptr, "invalid type: null, expected struct ExtractPlan"},
      {Json::parse(R"([[],"skip"])"),
       "invalid length 2, expected struct ExtractPlan with 3 elements"},
      {Json::parse(R"([[],"skip",null,1])"), "invalid length 4, expected fewer elements in array"},
      {Json::parse(R"({"archives":[["/a.zip","zip","/out"]],"conflict":"skip"})"),
       "invalid length 3, expected struct ArchiveTarget with 4 elements"},
      {plan_with(no_destination), "missing field `destination`"},
      {Json::parse(R"({"conflict":"skip"})"), "missing field `archives`"},
      {Json::parse(R"({"archives":[]})"), "missing field `conflict`"},
      {plan_with(capital_format), "unknown variant `ZIP`, expected `zip` or `rar`"},
      {Json::parse(R"({"archives":[],"conflict":"Overwrite"})"),
       "unknown variant `Overwrite`, expected one of `overwrite`, `skip`, `rename`"},
      {plan_with(two_formats), "invalid value: map, expected map with a single key"},
      {plan_with(format_number), "invalid type: integer `5`, expected string or map"},
      {plan_with(format_with_value), "invalid type: integer `1`, expected unit variant"},
      {plan_with(numeric_path), "invalid type: integer `5`, expected a string"},
      {plan_with(numeric_password), "invalid type: integer `5`, expected a string"},
      {plan_with(5), "invalid type: integer `5`, expected struct ArchiveTarget"},
      {Json::parse(R"({"archives":"x","conflict":"skip"})"),
       "invalid type: string \"x\", expected a sequence"},
      {Json::parse(R"({"archives":[],"conflict":"skip","extensions":["txt",1]})"),
       "invalid type: integer `1`, expected a string"},
      {Json::parse(R"({"archives":[],"conflict":"skip","extensions":"txt"})"),
       "invalid type: string \"txt\", expected a sequence"},
  };
  // The JSON is dumped into each failure message so the failing case can be told apart.
  for (const auto& [json, message] : cases) {
    auto read = read_extract_plan(json);
    ASSERT_FALSE(read.ok()) << json.dump();
    EXPECT_EQ(read.error(), message) << json.dump();
  }
}

}  // namespace
}  // namespace quarvelin::desktop
