// The texts both preferences readers build their messages from, and the JSON string writer
// both writers share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarvelin::prefs::detail {

// What was found, as the messages name it.
std::string found_bool(bool value);
std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view text);
inline constexpr std::string_view kFoundUnit = "unit value";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";

// What was expected.
inline constexpr std::string_view kExpectStruct = "struct Preferences";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectUnit = "unit";
inline constexpr std::string_view kExpectStringOrMap = "string or map";
inline constexpr std::string_view kExpectSingleKey = "map with a single key";
inline constexpr std::string_view kExpectFiveElements = "struct Preferences with 5 elements";
inline constexpr std::string_view kExpectFewerElements = "fewer elements in array";
inline constexpr std::string_view kExpectVariantName = "variant identifier";

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string unknown_variant(std::string_view text, std::span<const std::string_view> variants);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);

// The texts of the two enumerations, in declaration order.
std::span<const std::string_view> conflict_texts();
std::span<const std::string_view> routing_texts();

// The field names in declaration order.
inline constexpr std::string_view kFieldNames[] = {"hotkey", "start_with_windows", "conflict",
                                                   "multi_routing", "theme"};

// Appends text as a JSON string: \" \\ \b \t \n \f \r, other controls as \u00xx, everything
// else (the solidus and non-ASCII characters included) as its own UTF-8 bytes.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quarvelin::prefs::detail
