// The desktop's foreground window (the Explorer selection prefers it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarvelin::platform {

struct ForegroundWindow {
  std::int64_t handle = 0;
  // The window class name (GetClassNameW), invalid UTF-16 replaced; none when it has none.
  std::optional<std::string> class_name;
};

// GetForegroundWindow and GetClassNameW on Windows; none elsewhere.
std::optional<ForegroundWindow> foreground_window();

}  // namespace quarvelin::platform
