// The global shortcut service's view of a shortcut and its handler.
#pragma once

#include <cstdint>
#include <functional>

#include "quarvelin/platform/shortcut.hpp"

namespace quarvelin::host {

using platform::KeyCode;
using platform::Modifiers;
using platform::Shortcut;

enum class ShortcutState : std::uint8_t { pressed, released };

// Called with the shortcut that fired, on a press and on the release.
using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

}  // namespace quarvelin::host
