/*
 * Turns a shortcut into text such as "Control+Shift+KeyA": the modifiers come in a fixed order,
 * each followed by a plus, and then the key's name.
 */
#include "quarvelin/platform/shortcut.hpp"

#include <array>
#include <utility>

namespace quarvelin::platform {
namespace {

// Looked up by the KeyCode's numeric value, so a name's position in this table is what ties it to
// its key.
constexpr std::array<std::string_view, 49> kKeyNames = {
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8",
    "Digit9", "KeyA",   "KeyB",   "KeyC",   "KeyD",   "KeyE",   "KeyF",   "KeyG",   "KeyH",
    "KeyI",   "KeyJ",   "KeyK",   "KeyL",   "KeyM",   "KeyN",   "KeyO",   "KeyP",   "KeyQ",
    "KeyR",   "KeyS",   "KeyT",   "KeyU",   "KeyV",   "KeyW",   "KeyX",   "KeyY",   "KeyZ",
    "F1",     "F2",     "F3",     "F4",     "F5",     "F6",     "F7",     "F8",     "F9",
    "F10",    "F11",    "F12",    "Space"};

}  // namespace

std::string_view key_code_name(KeyCode key) {
  // at() throws std::out_of_range for a value past the 49 names instead of reading beyond the
  // table.
  return kKeyNames.at(static_cast<std::size_t>(key));
}

std::string shortcut_text(const Shortcut& shortcut) {
  std::string out;
  const Modifiers& m = shortcut.modifiers;
  for (const auto& [on, name] : {std::pair{m.alt, "Alt"}, std::pair{m.control, "Control"},
                                 std::pair{m.shift, "Shift"}, std::pair{m.super, "Super"}}) {
    if (on) out += std::string(name) + "+";
  }
  out += key_code_name(shortcut.key);
  return out;
}

}  // namespace quarvelin::platform
