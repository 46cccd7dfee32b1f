/*
 * Refuses an application name that is empty, is a dot name, or holds a slash, backslash or NUL,
 * and only then hands the request on unchanged to the per-system code.
 */
#include "quarvelin/platform/autostart.hpp"

#include "autostart_os.hpp"

namespace quarvelin::platform {
namespace {

// The name becomes a file name or a registry value name: it must name one thing.
Result<void, IoError> check_name(std::string_view name) {
  // The explicit length of 3 keeps the NUL in the set; a plain literal would end at it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return err(IoError::with_message("invalid application name for start at login: \"" +
                                     std::string(name) + "\""));
  }
  return {};
}

}  // namespace

Result<bool, IoError> autostart_enabled(std::string_view app_name) {
  if (auto checked = check_name(app_name); !checked) return err(std::move(checked).error());
  return detail::system_autostart_enabled(app_name);
}

Result<void, IoError> enable_autostart(const AutostartEntry& entry) {
  // A refusal is already the Result<void> this returns, so it passes through as is.
  if (auto checked = check_name(entry.app_name); !checked) return checked;
  return detail::system_enable_autostart(entry);
}

Result<void, IoError> disable_autostart(std::string_view app_name) {
  if (auto checked = check_name(app_name); !checked) return checked;
  return detail::system_disable_autostart(app_name);
}

}  // namespace quarvelin::platform
