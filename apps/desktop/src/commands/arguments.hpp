// Reading a command's JSON arguments: one reader per argument type, with messages that name
// what was found and what was expected, and the command bridge's rejection texts around them.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/platform/result.hpp"

namespace quarvelin::desktop {

using Json = nlohmann::json;

template <class T>
using ReadResult = Result<T, std::string>;

using PasswordMap = std::map<std::string, std::string>;

// What a reader found, as its messages name it: "integer `5`", "floating point `1.5`",
// "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string describe_json(const Json& value);
// "invalid type: {found}, expected {expected}".
std::string invalid_type(const Json& value, std::string_view expected);

// An array of what the element reader reads, in order.
template <class T>
ReadResult<std::vector<T>> read_list(const Json& value, ReadResult<T> (*element)(const Json&)) {
  if (!value.is_array()) return err(invalid_type(value, "a sequence"));
  std::vector<T> list;
  list.reserve(value.size());
  for (const Json& item : value) {
    auto read = element(item);
    if (!read.ok()) return err(std::move(read).error());
    list.push_back(std::move(read).value());
  }
  return list;
}

// What the reader reads, or none for null.
template <class T>
ReadResult<std::optional<T>> read_or_null(const Json& value, ReadResult<T> (*reader)(const Json&)) {
  if (value.is_null()) return std::optional<T>();
  auto read = reader(value);
  if (!read.ok()) return err(std::move(read).error());
  return std::optional<T>(std::move(read).value());
}

// A string.
ReadResult<std::string> read_text(const Json& value);
// An array of strings.
ReadResult<std::vector<std::string>> read_texts(const Json& value);
// An object whose values are strings.
ReadResult<PasswordMap> read_password_map(const Json& value);
// A whole number written without fraction or exponent, from 0 to 2^64 - 1.
ReadResult<std::uint64_t> read_u64(const Json& value);
// Any number.
ReadResult<double> read_f64(const Json& value);
// A string, or null for none.
ReadResult<std::optional<std::string>> read_optional_text(const Json& value);

// The arguments of one request, read key by key; a failure is the bridge's rejection text,
// naming the argument and the command.
class Arguments {
 public:
  Arguments(const Json& args, std::string_view command) : args_(args), command_(command) {}

  // A required argument: missing is a rejection.
  template <class Reader>
  auto required(std::string_view key, Reader reader) const -> decltype(reader(Json())) {
    const Json* value = find(key);
    if (value == nullptr) return err(missing(key));
    return wrap(key, reader(*value));
  }

  // An argument whose absence reads like null.
  template <class Reader>
  auto optional(std::string_view key, Reader reader) const -> decltype(reader(Json())) {
    const Json* value = find(key);
    return wrap(key, reader(value == nullptr ? Json() : *value));
  }

  // "invalid args `{key}` for command `{command}`: {message}".
  std::string rejection(std::string_view key, std::string_view message) const;
  // The rejection of a missing argument: "… missing required key {key}".
  std::string missing(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;

  template <class T>
  ReadResult<T> wrap(std::string_view key, ReadResult<T> read) const {
    if (!read.ok()) return err(rejection(key, read.error()));
    return read;
  }

  const Json& args_;
  std::string command_;
};

}  // namespace quarvelin::desktop
