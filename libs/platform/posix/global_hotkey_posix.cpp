#include "quarvelin/platform/global_hotkey.hpp"

namespace quarvelin::platform {

// System hotkeys are unavailable on POSIX builds: starting the service always returns an error.
Result<std::unique_ptr<GlobalHotkeyService>, IoError> start_global_hotkey_service() {
  return err(IoError::with_message("system hotkey registration requires Windows"));
}

}  // namespace quarvelin::platform
