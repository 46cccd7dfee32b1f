/*
 * Reads strings, string lists, string maps, unsigned numbers, floating numbers and optional
 * strings out of nlohmann JSON values, and builds the bridge's rejection texts. Each reader checks
 * the JSON kind first and returns a ReadResult whose error names what it found through
 * describe_json. Arguments::required and optional then wrap that error with rejection, so a failed
 * read becomes, for example, "invalid args `paths` for command `inspect_archives`: invalid type:
 * map, expected a sequence".
 */
#include "commands/arguments.hpp"

#include "commands/json_text.hpp"

namespace quarvelin::desktop {

// Unsigned and signed integers are each read in their own type, so 18446744073709551615 is printed
// whole instead of wrapping to a negative number.
std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      // json_number keeps a trailing ".0", so 1.0 reads "floating point `1.0`" and cannot be
      // mistaken for "integer `1`".
      return "floating point `" + json_number(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + json_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Any other kind nlohmann has, such as binary, is named only as "value".
    default:
      return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

ReadResult<std::string> read_text(const Json& value) {
  if (!value.is_string()) return err(invalid_type(value, "a string"));
  return value.get<std::string>();
}

ReadResult<std::vector<std::string>> read_texts(const Json& value) {
  return read_list(value, read_text);
}

ReadResult<PasswordMap> read_password_map(const Json& value) {
  if (!value.is_object()) return err(invalid_type(value, "a map"));
  PasswordMap map;
  for (const auto& [key, password] : value.items()) {
    auto text = read_text(password);
    // The first value that is not a string ends the read with that value's error, and the partly
    // built map is dropped. The message does not name the key.
    if (!text.ok()) return err(std::move(text).error());
    // The keys come from a JSON object, which nlohmann stores in a std::map, so each key arrives
    // once.
    map.emplace(key, std::move(text).value());
  }
  return map;
}

ReadResult<std::uint64_t> read_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    // Signed: written with a minus sign ("-0" is 0), or made as a signed value in code.
    const auto number = value.get<std::int64_t>();
    // A non-negative signed value converts unchanged. A negative one is refused as an invalid
    // value rather than an invalid type: -1 gives "invalid value: integer `-1`, expected u64".
    if (number >= 0) return static_cast<std::uint64_t>(number);
    return err("invalid value: " + describe_json(value) + ", expected u64");
  }
  // Floats, including 1.0, and every non-number end here: 1.5 gives "invalid type: floating point
  // `1.5`, expected u64".
  return err(invalid_type(value, "u64"));
}

ReadResult<double> read_f64(const Json& value) {
  // Integers pass is_number as well and are converted, so 3 reads as 3.0.
  if (!value.is_number()) return err(invalid_type(value, "f64"));
  return value.get<double>();
}

ReadResult<std::optional<std::string>> read_optional_text(const Json& value) {
  return read_or_null(value, read_text);
}

std::string Arguments::rejection(std::string_view key, std::string_view message) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(message);
}

std::string Arguments::missing(std::string_view key) const {
  return rejection(key, "missing required key " + std::string(key));
}

const Json* Arguments::find(std::string_view key) const {
  // When the argument value is not an object, for example null or an array, every key counts as
  // absent instead of failing here.
  if (!args_.is_object()) return nullptr;
  auto found = args_.find(key);
  // The pointer points into args_, so it is only valid while the request's JSON lives.
  return found == args_.end() ? nullptr : &*found;
}

}  // namespace quarvelin::desktop
