/*
 * Checks that windows_hotkey turns a Shortcut into a virtual-key code and a modifier mask. The
 * first test walks every KeyCode up to Space and works out each expected code from key_code_name.
 * The second checks the mask for sample hotkey texts and for fallback_shortcut().
 */
#include "quarvelin/preferences/windows_hotkey.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quarvelin::prefs {
namespace {

TEST(WindowsHotkey, EveryKeyHasItsVirtualKeyCode) {
  // Expected codes worked out from the key's name: digits and letters are their ASCII
  // capitals, Fn is 0x6F + n, Space is 0x20.
  std::set<std::uint32_t> seen;
  // Casts each integer from 0 through the value of Space to a KeyCode, so every key up to and
  // including Space is checked.
  for (int i = 0; i <= static_cast<int>(KeyCode::Space); ++i) {
    const auto key = static_cast<KeyCode>(i);
    const std::string name(key_code_name(key));
    SCOPED_TRACE(name);
    std::uint32_t expected = 0;
    // A name starting with Digit or Key ends in the character whose code is expected: a name
    // ending in 0 gives 0x30, one ending in Z gives 0x5A.
    if (name.rfind("Digit", 0) == 0 || name.rfind("Key", 0) == 0) {
      expected = static_cast<unsigned char>(name.back());
    } else if (name == "Space") {
      expected = 0x20;
    } else {
      ASSERT_EQ(name[0], 'F');
      // The digits after F give n, so F1 expects 0x6F + 1 = 0x70 and F12 expects 0x6F + 12 = 0x7B,
      // as the written-out checks below repeat.
      expected = 0x6F + static_cast<std::uint32_t>(std::stoi(name.substr(1)));
    }
    const WindowsHotkey hotkey = windows_hotkey(Shortcut{Modifiers{.alt = true}, key});
    EXPECT_EQ(hotkey.virtual_key, expected);
    seen.insert(hotkey.virtual_key);
  }
  // 49 distinct values in the set means no two of the looped keys map to the same code.
  EXPECT_EQ(seen.size(), 49u);
  // The ends of each range, written out.
  EXPECT_EQ(windows_hotkey(parse_hotkey("Alt+0").shortcut).virtual_key, 0x30u);
  EXPECT_EQ(windows_hotkey(parse_hotkey("Alt+Z").shortcut).virtual_key, 0x5Au);
  EXPECT_EQ(windows_hotkey(parse_hotkey("Alt+F1").shortcut).virtual_key, 0x70u);
  EXPECT_EQ(windows_hotkey(parse_hotkey("Alt+F12").shortcut).virtual_key, 0x7Bu);
}

TEST(WindowsHotkey, ModifiersBecomeFlagsWithoutRepeat) {
  struct Case {
    const char* text;
    std::uint32_t modifiers;
  };
  // Each modifier adds one bit to the 0x4000 that every case shares: Ctrl+Shift is 0x4002 | 0x4004
  // = 0x4006, and all four together give 0x400F.
  const Case cases[] = {
      {"Alt+E", 0x4001}, {"Ctrl+E", 0x4002},       {"Shift+E", 0x4004},
      {"Win+E", 0x4008}, {"Ctrl+Shift+E", 0x4006}, {"Ctrl+Shift+Alt+Win+F12", 0x400F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedHotkey parsed = parse_hotkey(c.text);
    ASSERT_FALSE(parsed.used_fallback);
    EXPECT_EQ(windows_hotkey(parsed.shortcut).modifiers, c.modifiers);
  }
  EXPECT_EQ(windows_hotkey(fallback_shortcut()), (WindowsHotkey{0x4001, 0x45}));
}

}  // namespace
}  // namespace quarvelin::prefs
