// The tray icon and menu service as the program sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarvelin::host {

// An image of 8-bit RGBA pixels, row by row from the top.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const Image&, const Image&) = default;
};

// One enabled item of a menu, without a keyboard accelerator.
struct MenuItem {
  std::string id;
  std::string text;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A menu built by the framework; it lives as long as a handle to it.
class Menu {
 public:
  virtual ~Menu() = default;
  virtual std::vector<MenuItem> items() const = 0;
};

// What happened to the tray icon.
struct TrayIconEvent {
  enum class Kind : std::uint8_t { click, double_click, enter, move, leave };
  enum class Button : std::uint8_t { left, right, middle };
  enum class ButtonState : std::uint8_t { up, down };

  Kind kind = Kind::click;
  // For the click kinds.
  Button button = Button::left;
  // For a click: up when the button was released.
  ButtonState state = ButtonState::up;
  friend bool operator==(const TrayIconEvent&, const TrayIconEvent&) = default;
};

struct TrayIconSettings {
  Image icon;
  std::shared_ptr<Menu> menu;
  // Whether a left click opens the menu too; a right click always does.
  bool menu_on_left_click = false;
  std::string tooltip;
  // Called on the main thread with the id of the chosen menu item.
  std::function<void(const std::string& id)> on_menu;
  // Called on the main thread for clicks and pointer moves over the icon.
  std::function<void(const TrayIconEvent&)> on_event;
};

// The icon in the notification area; it stays there as long as a handle to it lives.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

}  // namespace quarvelin::host
