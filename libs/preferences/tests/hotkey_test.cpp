/*
 * Checks how parse_hotkey reads hotkey texts and when it gives up for the fallback shortcut,
 * comparing results through shortcut_text.
 */
#include "quarvelin/preferences/hotkey.hpp"

#include <gtest/gtest.h>

namespace quarvelin::prefs {
namespace {

TEST(Hotkey, ReadableTexts) {
  struct Case {
    const char* text;
    const char* shortcut;
  };
  // Case and spaces are ignored, and modifiers print in one fixed order whatever their input order
  // or repetition. Option and Command act as Alt and Super, and empty parts between plus signs are
  // skipped. With two keys, the last one wins.
  const Case cases[] = {
      {"Alt+E", "Alt+KeyE"},
      {"alt+e", "Alt+KeyE"},
      {"E+Alt", "Alt+KeyE"},
      {"ALT + E", "Alt+KeyE"},
      {"Ctrl+Shift+Alt+Win+F12", "Alt+Control+Shift+Super+F12"},
      {"Option+Command+K", "Alt+Super+KeyK"},
      {"Ctrl+A+B", "Control+KeyB"},
      {"Ctrl+Ctrl+E", "Control+KeyE"},
      {"Ctrl++E", "Control+KeyE"},
      {"Ctrl+E+", "Control+KeyE"},
      {"control+meta+cmd+super+0", "Control+Super+Digit0"},
      {"Shift+9", "Shift+Digit9"},
      {"Ctrl+F1", "Control+F1"},
      {"Ctrl+f10", "Control+F10"},
      {"Super+Space", "Super+Space"},
      {"Alt+S P A C E", "Alt+Space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedHotkey parsed = parse_hotkey(c.text);
    EXPECT_FALSE(parsed.used_fallback);
    EXPECT_EQ(shortcut_text(parsed.shortcut), c.shortcut);
  }
}

TEST(Hotkey, UnreadableTextsFallBackToAltE) {
  // These texts lack a modifier or a supported key, or contain an unknown name, a tab between
  // parts, or non-ASCII text, and all of them fall back.
  for (const char* text : {"F5", "Ctrl", "Ctrl+Shift", "A+B", "+", "", "Ctrl+Esc", "Ctrl+F13",
                           "Ctrl+F0", "Ctrl+,", "Ctrl+Backspace", "Ctrl\t+E", "Ctrl+\xC3\xA9",
                           "AltGr+E", "Ctrl+F01", "Controls+E", "Ctrl+Tab"}) {
    SCOPED_TRACE(text);
    const ParsedHotkey parsed = parse_hotkey(text);
    EXPECT_TRUE(parsed.used_fallback);
    EXPECT_EQ(parsed.shortcut, fallback_shortcut());
  }
  EXPECT_EQ(shortcut_text(fallback_shortcut()), "Alt+KeyE");
}

}  // namespace
}  // namespace quarvelin::prefs
