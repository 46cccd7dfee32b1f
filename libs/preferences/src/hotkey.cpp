/*
 * Turns a shortcut written as text, such as "Ctrl + Shift + F5", into modifier flags and one key,
 * giving Alt+E instead when the text does not parse. parse_hotkey calls read_hotkey, which
 * lowercases the text, drops spaces, splits it at '+', and hands each piece to key_token and,
 * failing that, to add_modifier. The returned flag tells whether the fallback was used.
 */
#include "quarvelin/preferences/hotkey.hpp"

#include <optional>
#include <string>
#include <vector>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::prefs {
namespace {

// Counts offset enumerators on from first, so the enumerators from first on must be consecutive.
KeyCode key_at(int offset, KeyCode first) {
  return static_cast<KeyCode>(static_cast<int>(first) + offset);
}

// The key a normalised token names, if any.
std::optional<KeyCode> key_token(std::string_view t) {
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return key_at(t[0] - '0', KeyCode::Digit0);
  if (t.size() == 1 && t[0] >= 'a' && t[0] <= 'z') return key_at(t[0] - 'a', KeyCode::KeyA);
  if (t == "space") return KeyCode::Space;
  // Covers "f1" to "f12": "f13" gives 13 and fails, and "f0" or "f01" fail on the second byte.
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f' && t[1] >= '1' && t[1] <= '9') {
    int n = t[1] - '0';
    if (t.size() == 3) {
      if (t[2] < '0' || t[2] > '9') return std::nullopt;
      n = n * 10 + (t[2] - '0');
    }
    if (n <= 12) return key_at(n - 1, KeyCode::F1);
  }
  return std::nullopt;
}

// Sets the modifier a normalised token names; false when it names none.
bool add_modifier(std::string_view t, Modifiers& m) {
  if (t == "alt" || t == "option") {
    m.alt = true;
  } else if (t == "ctrl" || t == "control") {
    m.control = true;
  } else if (t == "shift") {
    m.shift = true;
  } else if (t == "win" || t == "cmd" || t == "meta" || t == "super" || t == "command") {
    m.super = true;
  } else {
    return false;
  }
  return true;
}

std::optional<Shortcut> read_hotkey(std::string_view text) {
  std::string normal;
  for (const char c : platform::ascii_lower(text)) {
    if (c != ' ') normal += c;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = normal;
  for (;;) {
    const std::size_t plus = rest.find('+');
    // Empty pieces are dropped, so "ctrl++a" reads like "ctrl+a".
    if (!rest.substr(0, plus).empty()) pieces.push_back(rest.substr(0, plus));
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  Modifiers modifiers;
  std::optional<KeyCode> key;
  for (const auto piece : pieces) {
    if (const auto k = key_token(piece)) {
      // A later key replaces an earlier one, so "a+b+ctrl" names b.
      key = k;
    } else if (!add_modifier(piece, modifiers)) {
      return std::nullopt;
    }
  }
  // Needs a key and at least one modifier; a repeated modifier is accepted.
  if (!key || !modifiers.any()) return std::nullopt;
  return Shortcut{modifiers, *key};
}

}  // namespace

Shortcut fallback_shortcut() {
  return Shortcut{Modifiers{.alt = true}, KeyCode::KeyE};
}

ParsedHotkey parse_hotkey(std::string_view text) {
  if (const auto shortcut = read_hotkey(text)) return ParsedHotkey{*shortcut, false};
  return ParsedHotkey{fallback_shortcut(), true};
}

}  // namespace quarvelin::prefs
