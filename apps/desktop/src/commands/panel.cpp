#include "commands/panel.hpp"

#include <cmath>

#include "commands/json_text.hpp"
#include "quarvelin/selection/items.hpp"

namespace quarvelin::desktop {
namespace {

// Showing goes ahead whether or not the event was delivered.
Result<void, std::string> announce_and_show(host::Host& app, std::string items_json) {
  (void)app.emit("panel://open", std::move(items_json));
  return show_panel_window(app);
}

}  // namespace

std::shared_ptr<host::Window> panel_window(host::Host& app) {
  return app.webview_window("panel");
}

Result<void, std::string> show_panel_window(host::Host& app) {
  auto panel = panel_window(app);
  if (!panel) return {};
  if (auto shown = panel->show(); !shown.ok()) return err(shown.error().text);
  if (auto focused = panel->set_focus(); !focused.ok()) return err(focused.error().text);
  return {};
}

Result<void, std::string> open_panel(host::Host& app) {
  return announce_and_show(app, "[]");
}

Result<void, std::string> open_panel_with_selection(host::Host& app) {
  auto items = selection::current_selection();
  return announce_and_show(
      app, items.ok() ? compact(selection::selection_items_json(items.value())) : "[]");
}

void set_panel_height(host::Host& app, double height) {
  if (auto panel = panel_window(app)) size_panel(*panel, height);
}

void size_panel(host::Window& panel, double height) {
  const auto scale_read = panel.scale_factor();
  // Each reading that fails falls back to a fixed value: scale 1, a 1080-pixel screen, current
  // height -1 and position 0.
  const double scale = scale_read.ok() ? scale_read.value() : 1.0;

  double screen = 1080.0;
  if (auto monitor = panel.current_monitor(); monitor.ok() && monitor.value()) {
    screen = monitor.value()->size.height / scale;
  }
  const auto inner = panel.inner_size();
  // With -1 the difference below is at least 341, because the target is never under 340, so an
  // unreadable size always leads to a resize.
  const double current = inner.ok() ? inner.value().height / scale : -1.0;

  // fmin and fmax return the other operand when one is not a number.
  const double target = std::fmax(std::fmin(height, screen - 80.0), kPanelMinHeight);
  if (std::fabs(target - current) < 1.0) return;

  const auto top = panel.outer_position();
  const double y = top.ok() ? top.value().y / scale : 0.0;
  const auto left = panel.outer_position();
  const double x = left.ok() ? left.value().x / scale : 0.0;

  (void)panel.set_size({kPanelWidth, target});
  // Example: y 500, target 620, screen 1080 gives 620 + 500 - 1072 = 48, so the window moves to y
  // 452. The new top never goes above 0.
  const double overflow = target + y - (screen - 8.0);
  if (overflow > 0) (void)panel.set_position({x, std::fmax(y - overflow, 0.0)});
}

}  // namespace quarvelin::desktop
