/*
 * Turns a parsed shortcut into the modifier flags and virtual-key code that a Windows hotkey
 * registration takes. Repeat suppression is always set.
 */
#include "quarvelin/preferences/windows_hotkey.hpp"

namespace quarvelin::prefs {
namespace {

std::uint32_t virtual_key_of(KeyCode key) {
  const auto index = static_cast<std::uint32_t>(key);
  // This relies on the enumeration ordering digits, then letters, then F1–F12. For example, the
  // key after KeyA gets 0x41 + 1 = 0x42, and anything past F12 is Space.
  if (key <= KeyCode::Digit9) return 0x30 + index;
  if (key <= KeyCode::KeyZ) return 0x41 + (index - static_cast<std::uint32_t>(KeyCode::KeyA));
  if (key <= KeyCode::F12) return 0x70 + (index - static_cast<std::uint32_t>(KeyCode::F1));
  return 0x20;  // Space
}

}  // namespace

WindowsHotkey windows_hotkey(const Shortcut& shortcut) {
  const Modifiers& m = shortcut.modifiers;
  std::uint32_t flags = kWinModNoRepeat;
  if (m.alt) flags |= kWinModAlt;
  if (m.control) flags |= kWinModControl;
  if (m.shift) flags |= kWinModShift;
  if (m.super) flags |= kWinModWin;
  return WindowsHotkey{flags, virtual_key_of(shortcut.key)};
}

}  // namespace quarvelin::prefs
