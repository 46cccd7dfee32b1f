/*
 * Reads an extract plan from JSON with a table-driven scheme. Each record lists its fields as a
 * name, a required flag and a reader that stores into a record local to the calling function.
 * read_record matches either an object's members or an array's elements against that table, and
 * read_variant accepts an enumeration as a text or as a single-key object. The first failing field
 * stops the read with a fixed wording such as "invalid length", "missing field" or "unknown
 * variant"; on success the local record is returned.
 */
#include "commands/plan_reader.hpp"

#include <functional>
#include <span>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

using FieldReader = std::function<ReadResult<bool>(const Json&)>;

struct Field {
  std::string_view name;
  bool required;
  FieldReader read;  // stores the value into the record being read
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_variants(std::span<const std::string_view> names) {
  // Two names are joined by "or" without "one of". One name gets no prefix, and three or more get
  // "one of" and commas. An empty list yields an empty text.
  if (names.size() == 2)
    return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  std::string text = names.size() == 1 ? "" : "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(names[i]) + "`";
  }
  return text;
}

template <class E>
ReadResult<E> read_variant(const Json& value, std::span<const std::string_view> names,
                           std::optional<E> (*from_text)(std::string_view)) {
  const Json* unit = nullptr;
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object()) {
    // An object naming a variant must have exactly one key, so {} and {"zip":null,"rar":null} both
    // fail here.
    if (value.size() != 1)
      return err(std::string("invalid value: map, expected map with a single key"));
    name = value.begin().key();
    unit = &value.begin().value();
  } else {
    return err(invalid_type(value, "string or map"));
  }
  // The name is checked before the value, so {"tar": 1} reports the unknown variant rather than
  // the value.
  auto variant = from_text(name);
  if (!variant) {
    return err("unknown variant `" + name + "`, expected " + expected_variants(names));
  }
  // Only null may follow the name: {"zip": null} reads as zip, while {"zip": 1} fails as not a
  // unit variant.
  if (unit != nullptr && !unit->is_null()) return err(invalid_type(*unit, "unit variant"));
  return *variant;
}

// Reads the record's fields from an object or an array; `what` is e.g. "struct ExtractPlan".
ReadResult<bool> read_record(const Json& value, std::string_view what,
                             std::span<const Field> fields) {
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : value.items()) {  // ascending key order
      // Every field with that name is read, and a key matching none is ignored. The first failing
      // reader ends the whole read, and fields read before it stay stored.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != key) continue;
        auto read = fields[i].read(member);
        if (!read.ok()) return read;
        seen[i] = true;
      }
    }
    // Required fields are checked only after all keys have been read, so a bad value is reported
    // before a missing field.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        return err("missing field `" + std::string(fields[i].name) + "`");
      }
    }
    return true;
  }
  if (value.is_array()) {
    // Arrays must give every field, optional ones included, in table order. Example: two elements
    // for the four-field target fail with "invalid length 2, expected struct ArchiveTarget with 4
    // elements".
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        return err("invalid length " + std::to_string(i) + ", expected " + std::string(what) +
                   " with " + std::to_string(fields.size()) + " elements");
      }
      auto read = fields[i].read(value[i]);
      if (!read.ok()) return read;
    }
    // Surplus elements are rejected only after every field has been read successfully.
    if (value.size() > fields.size()) {
      return err("invalid length " + std::to_string(value.size()) +
                 ", expected fewer elements in array");
    }
    return true;
  }
  // Reached for anything that is neither object nor array, such as a number or a string.
  return err(invalid_type(value, what));
}

// A field reader that stores what `reader` gives through `store`.
template <class Reader, class Store>
FieldReader into(Reader reader, Store store) {
  // The reader and the store are copied into the closure. The store lambdas capture the record by
  // reference, so the field table is usable only while that record lives.
  return [reader, store](const Json& value) -> ReadResult<bool> {
    auto read = reader(value);
    if (!read.ok()) return err(std::move(read).error());
    store(std::move(read).value());
    return true;
  };
}

ReadResult<std::filesystem::path> read_path(const Json& value) {
  auto text = read_text(value);
  if (!text.ok()) return err(std::move(text).error());
  return platform::path_from_utf8(text.value());
}

constexpr std::string_view kFormats[] = {"zip", "rar"};
constexpr std::string_view kConflicts[] = {"overwrite", "skip", "rename"};

ReadResult<archive::ArchiveTarget> read_target(const Json& value) {
  archive::ArchiveTarget target;
  // This field order fixes the array form: path, format, destination, password.
  const Field fields[] = {
      {"path", true, into(read_path, [&](auto v) { target.path = std::move(v); })},
      {"format", true,
       into([](const Json& v) { return read_variant(v, kFormats, archive::format_from_text); },
            [&](auto v) { target.format = v; })},
      {"destination", true, into(read_path, [&](auto v) { target.destination = std::move(v); })},
      {"password", false,
       into(read_optional_text, [&](auto v) { target.password = std::move(v); })},
  };
  auto read = read_record(value, "struct ArchiveTarget", fields);
  if (!read.ok()) return err(std::move(read).error());
  return target;
}

ReadResult<std::vector<archive::ArchiveTarget>> read_targets(const Json& value) {
  return read_list(value, read_target);
}

ReadResult<std::optional<std::vector<std::string>>> read_optional_texts(const Json& value) {
  return read_or_null(value, read_texts);
}

}  // namespace

ReadResult<archive::ExtractPlan> read_extract_plan(const Json& value) {
  archive::ExtractPlan plan;
  // The array form is archives, conflict, extensions. Extensions may be left out only in the
  // object form, and null reads as none.
  const Field fields[] = {
      {"archives", true, into(read_targets, [&](auto v) { plan.archives = std::move(v); })},
      {"conflict", true,
       into([](const Json& v) { return read_variant(v, kConflicts, archive::conflict_from_text); },
            [&](auto v) { plan.conflict = v; })},
      {"extensions", false,
       into(read_optional_texts, [&](auto v) { plan.extensions = std::move(v); })},
  };
  auto read = read_record(value, "struct ExtractPlan", fields);
  if (!read.ok()) return err(std::move(read).error());
  return plan;
}

}  // namespace quarvelin::desktop
