// A keyboard shortcut: a set of modifiers and one key. The preferences read hotkey texts
// into it and the desktop framework registers it with the system, so it sits here, below
// both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvelin::platform {

struct Modifiers {
  bool alt = false;
  bool control = false;
  bool shift = false;
  bool super = false;  // the Windows key
  bool any() const noexcept { return alt || control || shift || super; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Key codes named after the UI Events "code" values.
enum class KeyCode : std::uint8_t {
  // clang-format off
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Space,
  // clang-format on
};

// "Digit0", "KeyA", "F12", "Space".
std::string_view key_code_name(KeyCode key);

struct Shortcut {
  Modifiers modifiers;
  KeyCode key = KeyCode::KeyE;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The shortcut as text, modifiers first: "Alt+KeyE", "Control+Shift+F12".
std::string shortcut_text(const Shortcut& shortcut);

}  // namespace quarvelin::platform
