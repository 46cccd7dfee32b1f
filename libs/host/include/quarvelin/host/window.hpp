// A window of the desktop framework, reached by its label. Every operation may be called from
// any thread: the framework carries it out on its main thread and waits for the outcome. Each
// one can fail (the window was closed meanwhile, the system refused), with a display text; a
// handle outliving its window only gives such failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quarvelin/platform/result.hpp"

namespace quarvelin::host {

// A window operation's failure, as the text shown to the page.
struct WindowError {
  std::string text;
  friend bool operator==(const WindowError&, const WindowError&) = default;
};

template <class T>
using WindowResult = Result<T, WindowError>;

// Physical pixels (device pixels).
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
// Logical pixels: physical pixels divided by the window's scale factor.
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

// The monitor a window is on.
struct Monitor {
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A window that hosts a web view.
class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;

  virtual WindowResult<void> show() = 0;
  virtual WindowResult<void> hide() = 0;
  // Gives the window the keyboard focus.
  virtual WindowResult<void> set_focus() = 0;

  // Physical pixels per logical pixel.
  virtual WindowResult<double> scale_factor() = 0;
  // None when the system reports no monitor for the window.
  virtual WindowResult<std::optional<Monitor>> current_monitor() = 0;
  // The client area, without the frame.
  virtual WindowResult<PhysicalSize> inner_size() = 0;
  // The top-left corner of the window, frame included, on the desktop.
  virtual WindowResult<PhysicalPosition> outer_position() = 0;

  // The client area's new size.
  virtual WindowResult<void> set_size(LogicalSize size) = 0;
  // The window's new top-left corner.
  virtual WindowResult<void> set_position(LogicalPosition position) = 0;
};

}  // namespace quarvelin::host
