/*
 * Opens a path with the shell's handler for it through the "open" verb; a failure gives the last
 * OS error.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "quarvelin/platform/opener.hpp"

namespace quarvelin::platform {

Result<void, IoError> open_with_system_handler(const std::filesystem::path& path) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  // lpFile points into this string, so it must live until ShellExecuteExW returns.
  const std::wstring file = path.wstring();
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return err(IoError::last_os_error());
  return {};
}

}  // namespace quarvelin::platform
