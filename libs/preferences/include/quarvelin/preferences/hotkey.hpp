// Hotkey texts such as "Ctrl+Shift+F5" read into a shortcut: modifiers and one key. Texts
// that cannot be read give the fall-back Alt+E.
#pragma once

#include <string_view>

#include "quarvelin/platform/shortcut.hpp"

namespace quarvelin::prefs {

// The shortcut the desktop framework registers, with its names.
using platform::key_code_name;
using platform::KeyCode;
using platform::Modifiers;
using platform::Shortcut;
using platform::shortcut_text;

// Alt+E.
Shortcut fallback_shortcut();

struct ParsedHotkey {
  Shortcut shortcut;
  bool used_fallback = false;  // the text could not be read; shortcut is Alt+E
};

// ASCII letters are folded and blanks removed; pieces between "+" name modifiers (alt,
// option, ctrl, control, shift, win, cmd, meta, super, command) and a key (a digit, a letter,
// f1-f12, space). Any unknown piece, no key or no modifier gives the fall-back.
ParsedHotkey parse_hotkey(std::string_view text);

}  // namespace quarvelin::prefs
