#include "quarvelin/platform/window.hpp"

namespace quarvelin::platform {

// Only Windows has a foreground window the program asks about.
std::optional<ForegroundWindow> foreground_window() {
  return std::nullopt;
}

}  // namespace quarvelin::platform
