// Start at login for the current user: on Windows a value of the per-user Run key with its
// approval entry, elsewhere an XDG autostart entry ("<name>.desktop" in the autostart folder
// of $XDG_CONFIG_HOME, else ~/.config).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

struct AutostartEntry {
  // What the entry is kept under (the Run value's name, the desktop file's name) and shown
  // as. Not empty, not "." or "..", and without "/", "\" or NUL.
  std::string app_name;
  // The program started at login, and the arguments it gets, each exactly as given.
  std::filesystem::path program;
  std::vector<std::string> args;
};

// Whether the program starts at login: the entry exists and is not switched off (an approval
// entry that says disabled; a desktop file with Hidden=true or
// X-GNOME-Autostart-enabled=false).
Result<bool, IoError> autostart_enabled(std::string_view app_name);
// Writes the entry, replacing an earlier one of the same name.
Result<void, IoError> enable_autostart(const AutostartEntry& entry);
// Removes the entry; an entry that is not there is no error.
Result<void, IoError> disable_autostart(std::string_view app_name);

}  // namespace quarvelin::platform
