// The global shortcut service's view of a shortcut and its handler.
#pragma once

#include <cstdint>
#include <functional>

#include "quarvelin/preferences/hotkey.hpp"

namespace quarvelin::host {

using Shortcut = prefs::Shortcut;

enum class ShortcutState : std::uint8_t { pressed, released };

// Called with the shortcut that fired, on a press and on the release.
using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

}  // namespace quarvelin::host
