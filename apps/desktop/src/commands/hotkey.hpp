// The global hotkey: registering the text of the preferences, and what a press does.
#pragma once

#include <iostream>
#include <memory>
#include <string_view>

#include "quarvelin/host/host.hpp"

namespace quarvelin::desktop {

// Parses the text (Alt+E when it cannot be read), removes every shortcut of the program and
// registers the parsed one with hotkey_handler. A failed registration only writes
// "Quarvelin: hotkey register failed ({text}): {error}" and a line feed to `errors`.
void apply_hotkey(const host::AppHandle& app, std::string_view text,
                  std::ostream& errors = std::cerr);

// A press opens the panel with the Explorer selection; a release does nothing.
void hotkey_handler(host::Host& app, const host::Shortcut& shortcut, host::ShortcutState state);

}  // namespace quarvelin::desktop
