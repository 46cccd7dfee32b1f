// Small pieces of JSON text that nlohmann's writer does not give in the form the page and the
// rejection texts need.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quarvelin::desktop {

// A JSON string literal (quotes and escapes), as nlohmann's writer gives it; invalid UTF-8 is
// replaced by U+FFFD.
std::string json_string(std::string_view text);
// The same literal, added to the end of `out`.
void append_json_string(std::string& out, std::string_view text);

// The shortest decimal text that reads back as the same value, written with ".0" when it
// is whole (0.0, 1.0); "null" when the value is not finite.
std::string json_number(float value);
std::string json_number(double value);

// Compact JSON text of a value; invalid UTF-8 in its strings is replaced by U+FFFD.
std::string compact(const nlohmann::ordered_json& value);

}  // namespace quarvelin::desktop
