// A shortcut in the codes the Windows hotkey registration (RegisterHotKey) takes: modifier
// flags and a virtual-key code. A pure mapping, the same on every platform.
#pragma once

#include <cstdint>

#include "quarvelin/preferences/hotkey.hpp"

namespace quarvelin::prefs {

// The modifier flags of RegisterHotKey.
inline constexpr std::uint32_t kWinModAlt = 0x0001;
inline constexpr std::uint32_t kWinModControl = 0x0002;
inline constexpr std::uint32_t kWinModShift = 0x0004;
inline constexpr std::uint32_t kWinModWin = 0x0008;
// Holding the combination down gives one press, not a stream of them.
inline constexpr std::uint32_t kWinModNoRepeat = 0x4000;

struct WindowsHotkey {
  std::uint32_t modifiers = 0;  // kWinMod* flags, kWinModNoRepeat always among them
  std::uint32_t virtual_key = 0;
  friend bool operator==(const WindowsHotkey&, const WindowsHotkey&) = default;
};

// Digits and letters are their ASCII capitals (0x30-0x39, 0x41-0x5A), F1-F12 are
// 0x70-0x7B and Space is 0x20.
WindowsHotkey windows_hotkey(const Shortcut& shortcut);

}  // namespace quarvelin::prefs
