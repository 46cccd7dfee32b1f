/*
 * Keeps a login-autostart entry as a desktop file named after the app in the autostart folder
 * under the roaming config folder. Enabling builds the file text (the Exec line quoted argument by
 * argument, then the whole value escaped) and writes it through write_file_atomically, and
 * disabling removes the file. The query reads the file back and counts the entry as on unless its
 * [Desktop Entry] group sets Hidden=true or X-GNOME-Autostart-enabled=false. Each public call
 * first resolves the path through entry_path and passes on its error.
 */
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "../src/autostart_os.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::platform::detail {
namespace {

namespace fs = std::filesystem;

// The path is <config>/autostart/<app_name>.desktop; with XDG_CONFIG_HOME unset, "app" gives
// ~/.config/autostart/app.desktop. app_name is used as it stands, without any check.
Result<fs::path, IoError> entry_path(std::string_view app_name) {
  const auto config = roaming_app_data_dir();
  if (!config) {
    return err(IoError::with_message(
        "no folder for autostart entries: neither XDG_CONFIG_HOME nor HOME is set"));
  }
  return *config / "autostart" / (std::string(app_name) + ".desktop");
}

// A value of type string in a desktop file: backslash and the line-breaking characters are
// escaped.
std::string escape_value(std::string_view text) {
  // Backslash is escaped first in the same pass, so an escape added here is never escaped twice.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  // Only a leading blank becomes \s, because leading blanks are dropped when a value is read back
  // (trim_blanks below does the same); blanks further in stay as they are.
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

// One argument of an Exec line: quoted when it holds a reserved character (inside the quotes
// ", `, $ and \ take a backslash), and "%" doubled so that it is no field code.
std::string exec_argument(std::string_view arg) {
  // An empty argument is quoted so that it still counts as an argument. Examples: "a b" becomes "a
  // b" in quotes, 50% becomes 50%% unquoted, and $HOME becomes a quoted \$HOME.
  const bool quote =
      arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string out = quote ? "\"" : "";
  for (const char c : arg) {
    // "%" is doubled whether or not the argument is quoted.
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string desktop_entry(const AutostartEntry& entry) {
  // Exec is quoted here and escaped again in desktop_entry, so a backslash is doubled twice: the
  // argument a\b becomes a\\b inside quotes and then a\\\\b in the file.
  std::string exec = exec_argument(path_to_utf8(entry.program));
  for (const std::string& arg : entry.args) {
    exec += ' ';
    exec += exec_argument(arg);
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         escape_value(entry.app_name) + "\nExec=" + escape_value(exec) +
         "\nX-GNOME-Autostart-enabled=true\n";
}

// Carriage returns are stripped only at the end, so lines of a CRLF file compare the same as LF
// lines.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Whether the [Desktop Entry] group switches the entry off.
bool switched_off(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool in_main_group = false;
  // Comment lines and other groups are skipped. The first matching key ends the scan, and values
  // are compared exactly, so "True" does not switch the entry off.
  while (std::getline(lines, line)) {
    const std::string_view l = trim_blanks(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      // Any other group header leaves the main group; a later [Desktop Entry] header enters it
      // again.
      in_main_group = l == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = l.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(l.substr(0, equals));
    const std::string_view value = trim_blanks(l.substr(equals + 1));
    if ((key == "Hidden" && value == "true") ||
        (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<bool, IoError> system_autostart_enabled(std::string_view app_name) {
  auto path = entry_path(app_name);
  if (!path) return err(std::move(path).error());
  std::error_code ec;
  // A missing file means autostart is off, not an error; only a failing existence check is
  // reported.
  if (!fs::exists(*path, ec)) {
    if (ec) return err(io_error_from(ec));
    return false;
  }
  // errno is cleared so that a failure that sets no errno is reported as EIO and not as some
  // earlier code.
  errno = 0;
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) return err(IoError::from_os(errno != 0 ? errno : EIO));
  return !switched_off(text.str());
}

Result<void, IoError> system_enable_autostart(const AutostartEntry& entry) {
  // path_to_utf8 would put U+FFFD in place of what it cannot convert, so the Exec line would name
  // another file; such paths are refused, and the message shows the converted form.
  if (!path_is_unicode(entry.program)) {
    return err(IoError::with_message("the program path is not valid UTF-8: " +
                                     path_to_utf8(entry.program)));
  }
  auto path = entry_path(entry.app_name);
  if (!path) return err(std::move(path).error());
  std::error_code ec;
  // Creates the autostart folder and any missing parents; folders that already exist are no error.
  fs::create_directories(path->parent_path(), ec);
  if (ec) return err(io_error_from(ec));
  return write_file_atomically(*path, desktop_entry(entry));
}

Result<void, IoError> system_disable_autostart(std::string_view app_name) {
  auto path = entry_path(app_name);
  if (!path) return err(std::move(path).error());
  std::error_code ec;
  // With an error_code, fs::remove reports a missing file as no error, so disabling an absent
  // entry succeeds.
  fs::remove(*path, ec);
  if (ec) return err(io_error_from(ec));
  return {};
}

}  // namespace quarvelin::platform::detail
