// The reader of the argument "prefs" of a call, over JSON that the command bridge has already
// parsed. It follows the file reader's rules, except that members are visited in ascending
// byte order of their names (a repeated name has kept its last value), an array longer than
// five elements is refused, an enumeration object must hold exactly one member, and messages
// carry no position.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "messages.hpp"
#include "quarvelin/preferences/preferences.hpp"

namespace quarvelin::prefs {
namespace {

using namespace detail;
using Json = nlohmann::json;

// Thrown by every check in this file and caught only in read_prefs_argument, which turns its
// message into an Invalid error, so reading stops at the first problem.
struct Failure {
  std::string message;
};

[[noreturn]] void raise(std::string message) {
  throw Failure{std::move(message)};
}

// Describes a value for an "invalid type" message in the wording the file reader uses; arrays and
// binary values both count as a sequence, and null, like any type not listed, falls to the unit
// text.
std::string found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return found_bool(value.get<bool>());
    case Json::value_t::number_unsigned:
      return found_unsigned(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return found_signed(value.get<std::int64_t>());
    case Json::value_t::number_float:
      return found_float(value.get<double>());
    case Json::value_t::string:
      return found_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return std::string(kFoundSequence);
    case Json::value_t::object:
      return std::string(kFoundMap);
    default:
      return std::string(kFoundUnit);
  }
}

std::string read_string(const Json& value) {
  if (!value.is_string()) raise(invalid_type(found(value), kExpectString));
  return value.get<std::string>();
}

// The position of name in texts is the number the callers cast to the enum; the name must match
// exactly, case included.
std::size_t variant_index(const std::string& name, std::span<const std::string_view> texts) {
  const auto it = std::find(texts.begin(), texts.end(), name);
  if (it == texts.end()) raise(unknown_variant(name, texts));
  return static_cast<std::size_t>(it - texts.begin());
}

// Accepts "name" or {"name": null}. The member count is checked before the name, so {} or a
// two-member object is an invalid value, and the name before its value, so an unknown name wins
// over a non-null value.
std::size_t read_enum(const Json& value, std::span<const std::string_view> texts) {
  if (value.is_string()) return variant_index(value.get_ref<const std::string&>(), texts);
  if (!value.is_object()) raise(invalid_type(found(value), kExpectStringOrMap));
  if (value.size() != 1) raise(invalid_value(kFoundMap, kExpectSingleKey));
  const auto member = value.items().begin();
  const std::size_t index = variant_index(member.key(), texts);
  if (!member.value().is_null()) raise(invalid_type(found(member.value()), kExpectUnit));
  return index;
}

// i is a position in kFieldNames and is always below its size; every position from 4 up reads
// theme.
void read_field(std::size_t i, const Json& value, Preferences& prefs) {
  switch (i) {
    case 0:
      prefs.hotkey = read_string(value);
      break;
    case 1:
      if (!value.is_boolean()) raise(invalid_type(found(value), kExpectBool));
      prefs.start_with_windows = value.get<bool>();
      break;
    case 2:
      prefs.conflict = static_cast<archive::ConflictPolicy>(read_enum(value, conflict_texts()));
      break;
    case 3:
      prefs.multi_routing = static_cast<MultiRouting>(read_enum(value, routing_texts()));
      break;
    default:
      prefs.theme = read_string(value);
      break;
  }
}

Preferences read_record(const Json& value) {
  constexpr std::size_t kFields = std::size(kFieldNames);
  Preferences prefs;
  if (value.is_array()) {
    // Each element is read as soon as it is reached, so a bad early element reports its own error
    // before a short array's length error; ["x", true] fails with invalid length 2 once i reaches
    // 2.
    for (std::size_t i = 0; i < kFields; ++i) {
      if (i >= value.size()) raise(invalid_length(i, kExpectFiveElements));
      read_field(i, value[i], prefs);
    }
    // Extra elements are reported only after every field was read, with the full element count.
    if (value.size() > kFields) raise(invalid_length(value.size(), kExpectFewerElements));
    return prefs;
  }
  if (!value.is_object()) raise(invalid_type(found(value), kExpectStruct));
  std::vector<std::pair<const std::string*, const Json*>> members;
  for (const auto& [key, member] : value.items())
    members.emplace_back(&key, &member);
  // Visiting in byte order of the names makes the first failing field the same whatever order the
  // keys were written in.
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return *a.first < *b.first; });
  bool seen[kFields] = {};
  for (const auto& [key, member] : members) {
    const auto* it = std::find(std::begin(kFieldNames), std::end(kFieldNames), *key);
    // Names outside kFieldNames are ignored without looking at their values.
    if (it == std::end(kFieldNames)) continue;
    const auto i = static_cast<std::size_t>(it - std::begin(kFieldNames));
    seen[i] = true;
    read_field(i, *member, prefs);
  }
  // Missing fields are reported in kFieldNames order, only the first of them.
  for (std::size_t i = 0; i < kFields; ++i) {
    if (!seen[i]) raise(missing_field(kFieldNames[i]));
  }
  return prefs;
}

}  // namespace

// An args that is not an object, or has no "prefs", gives Missing with an empty message; otherwise
// the member is read as the record and a failure becomes Invalid.
Result<Preferences, PrefsArgumentError> read_prefs_argument(const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("prefs") : args.end();
  if (it == args.end()) return err(PrefsArgumentError{PrefsArgumentError::Kind::Missing, {}});
  try {
    return read_record(*it);
  } catch (Failure& failure) {
    return err(PrefsArgumentError{PrefsArgumentError::Kind::Invalid, std::move(failure.message)});
  }
}

}  // namespace quarvelin::prefs
