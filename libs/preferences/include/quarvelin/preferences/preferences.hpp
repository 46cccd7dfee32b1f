// The user's settings: the record, its defaults, the preferences.json store and the reading
// of the record from a command argument.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::prefs {

// Where several archives go.
enum class MultiRouting : std::uint8_t { one_destination, each_own_subfolder, custom };

// "one_destination" / "each_own_subfolder" / "custom".
std::string_view multi_routing_text(MultiRouting routing);

// A plain value; the fields in this order are the members written and the elements of the
// array form read.
struct Preferences {
  std::string hotkey = "Alt+E";  // stored as typed; parse_hotkey interprets it
  bool start_with_windows = false;
  archive::ConflictPolicy conflict = archive::ConflictPolicy::rename;
  MultiRouting multi_routing = MultiRouting::each_own_subfolder;
  std::string theme = "system";
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

enum class PreferencesErrorKind : std::uint8_t { Io, Json };

struct PreferencesError {
  PreferencesErrorKind kind = PreferencesErrorKind::Io;
  // Io: the I/O error's text; Json: the reader's message with its position.
  std::string message;

  static PreferencesError io(const platform::IoError& e) {
    return {PreferencesErrorKind::Io, e.text()};
  }
  static PreferencesError json(std::string m) { return {PreferencesErrorKind::Json, std::move(m)}; }
  friend bool operator==(const PreferencesError&, const PreferencesError&) = default;
};

// "io error: {}" / "json error: {}".
std::string preferences_error_text(const PreferencesError& error);

Preferences default_preferences();

// The defaults when nothing can be found at the path (nothing is created); otherwise the
// file's record, or Io (cannot be read, not UTF-8) or Json (the reader's message).
Result<Preferences, PreferencesError> load_preferences(const std::filesystem::path& path);

// Creates the missing folders of the path, then replaces the file atomically: a temporary file
// in the same folder is written and synced, then renamed over the old one. After a failure
// the old file is untouched and no temporary file is left.
Result<void, PreferencesError> save_preferences(const std::filesystem::path& path,
                                                const Preferences& prefs);

// Why the argument "prefs" of a call cannot be used: it is missing, or the reader's message
// (without position) says what is wrong with it.
struct PrefsArgumentError {
  enum class Kind : std::uint8_t { Missing, Invalid };
  Kind kind = Kind::Invalid;
  std::string message;  // empty for Missing
  friend bool operator==(const PrefsArgumentError&, const PrefsArgumentError&) = default;
};

// Reads the member "prefs" of a call's already parsed arguments.
Result<Preferences, PrefsArgumentError> read_prefs_argument(const nlohmann::json& args);

// The compact JSON text: {"hotkey":"Alt+E",...} without any whitespace.
std::string preferences_to_json(const Preferences& prefs);

// The file's text: an object with two-space indentation and no final line feed.
std::string preferences_file_text(const Preferences& prefs);
// Reads a file's text; the error is the reader's message ending in " at line L column C".
Result<Preferences, std::string> parse_preferences_text(std::string_view text);

}  // namespace quarvelin::prefs
