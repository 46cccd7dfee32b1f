// The settings a web-view window is built with. Members left alone keep the framework's
// defaults (an ordinary, decorated 800 x 600 window that is shown when created).
#pragma once

#include <string>

namespace quarvelin::host {

struct WindowConfig {
  std::string label = "main";
  // The page of the embedded assets the window loads, relative to the application's origin.
  std::string url = "index.html";
  std::string title = "Quarvelin";
  // The client area in logical pixels.
  double width = 800;
  double height = 600;
  bool resizable = true;
  // A transparent window and web-view background.
  bool transparent = false;
  bool visible = true;
  // Title bar and border.
  bool decorations = true;
  bool skip_taskbar = false;
  bool shadow = true;
  bool always_on_top = false;
  // Centred on the screen when created; otherwise the system places it.
  bool center = false;
  bool focus = true;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

}  // namespace quarvelin::host
