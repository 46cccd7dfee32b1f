/*
 * Reads and writes the preferences record as JSON. Both writers run write_record, which visits
 * kFieldNames in order, so members always come out in declaration order and only the separators
 * differ. Loading checks the path, reads every byte, requires valid UTF-8 and only then parses.
 * Saving creates the parent folders and then has the platform writer replace the file in one step.
 */
#include "quarvelin/preferences/preferences.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "messages.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::prefs {
namespace {

using detail::append_json_string;

// The record as an object: first goes before the first member, between before each later
// one, colon after each name and last before the closing brace.
std::string write_record(const Preferences& prefs, std::string_view first, std::string_view between,
                         std::string_view colon, std::string_view last) {
  std::string out = "{";
  // The case numbers must match positions in kFieldNames, and index 4 (theme) falls to default.
  // With the compact separators the defaults begin {"hotkey":"Alt+E", and with the file separators
  // each member sits on its own line, indented by two spaces.
  for (std::size_t i = 0; i < std::size(detail::kFieldNames); ++i) {
    out += i == 0 ? first : between;
    append_json_string(out, detail::kFieldNames[i]);
    out += colon;
    switch (i) {
      case 0:
        append_json_string(out, prefs.hotkey);
        break;
      case 1:
        out += prefs.start_with_windows ? "true" : "false";
        break;
      case 2:
        append_json_string(out, archive::conflict_text(prefs.conflict));
        break;
      case 3:
        append_json_string(out, multi_routing_text(prefs.multi_routing));
        break;
      default:
        append_json_string(out, prefs.theme);
        break;
    }
  }
  out += last;
  out += '}';
  return out;
}

// The last operating-system error of the C library, as an I/O error.
platform::IoError errno_error(int code) {
  return platform::io_error_from(std::error_code(code, std::generic_category()));
}

Result<std::string, platform::IoError> read_whole_file(const std::filesystem::path& path) {
  // errno is cleared first so that a value left by an earlier call is not reported. When the
  // stream fails without setting errno, EIO is used.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return err(errno_error(errno != 0 ? errno : EIO));
  std::string text;
  std::error_code ec;
  // The size only sets the reservation. If it cannot be read, the loop still reads everything.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) text.reserve(static_cast<std::size_t>(size));
  char buffer[16384];
  for (;;) {
    errno = 0;
    in.read(buffer, sizeof buffer);
    // The last read usually stops short with eof set, so gcount is appended before the state is
    // checked.
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return err(errno_error(errno != 0 ? errno : EIO));
    if (in.eof()) return text;
  }
}

}  // namespace

std::string_view multi_routing_text(MultiRouting routing) {
  // The text table is indexed by the enumerator's value, so the enumeration and routing_texts must
  // stay in the same order.
  return detail::routing_texts()[static_cast<std::size_t>(routing)];
}

std::string preferences_error_text(const PreferencesError& error) {
  return (error.kind == PreferencesErrorKind::Io ? "io error: " : "json error: ") + error.message;
}

Preferences default_preferences() {
  return Preferences{};
}

std::string preferences_to_json(const Preferences& prefs) {
  return write_record(prefs, "", ",", ":", "");
}

std::string preferences_file_text(const Preferences& prefs) {
  return write_record(prefs, "\n  ", ",\n  ", ": ", "\n");
}

Result<Preferences, PreferencesError> load_preferences(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A path that cannot be examined or does not exist gives the defaults and creates nothing.
  if (ec || !std::filesystem::exists(status)) return default_preferences();
  auto text = read_whole_file(path);
  if (!text) return err(PreferencesError::io(text.error()));
  // Invalid UTF-8 is reported as an Io error with a fixed message, before any JSON is parsed.
  if (!platform::is_valid_utf8(*text)) {
    return err(PreferencesError::io(
        platform::IoError::with_message("stream did not contain valid UTF-8")));
  }
  auto prefs = parse_preferences_text(*text);
  if (!prefs) return err(PreferencesError::json(std::move(prefs.error())));
  return std::move(prefs.value());
}

Result<void, PreferencesError> save_preferences(const std::filesystem::path& path,
                                                const Preferences& prefs) {
  const auto parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return err(PreferencesError::io(platform::io_error_from(ec)));
  }
  if (auto written = platform::write_file_atomically(path, preferences_file_text(prefs));
      !written) {
    return err(PreferencesError::io(written.error()));
  }
  return {};
}

}  // namespace quarvelin::prefs
