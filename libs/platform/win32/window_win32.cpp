/*
 * Reports the foreground window: its handle as an integer and, when GetClassNameW succeeds, its
 * class name of up to 255 units in UTF-8; no foreground window gives nothing.
 */
#include <windows.h>

#include "quarvelin/platform/window.hpp"
#include "wide.hpp"

namespace quarvelin::platform {

std::optional<ForegroundWindow> foreground_window() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) return std::nullopt;
  ForegroundWindow result;
  result.handle = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window));
  wchar_t name[256];
  const int n = GetClassNameW(window, name, 256);
  if (n > 0) result.class_name = from_wide(std::wstring_view(name, static_cast<std::size_t>(n)));
  return result;
}

}  // namespace quarvelin::platform
