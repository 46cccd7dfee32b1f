// System-wide hotkeys registered with the system (RegisterHotKey on Windows), served by a
// thread of the service's own: registrations, removals and the delivery of presses all
// happen there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

enum class HotkeyState { Pressed, Released };

// Called on the service's thread. It should return soon: the service handles nothing else
// meanwhile.
using HotkeyHandler = std::function<void(HotkeyState)>;

class GlobalHotkeyService {
 public:
  virtual ~GlobalHotkeyService() = default;

  // Registers a combination: the system's modifier flags (Alt 0x1, Control 0x2, Shift 0x4,
  // Win 0x8, no-repeat 0x4000) and virtual-key code. A press anywhere calls the handler with
  // Pressed, once however long the keys are held; letting go of the key or of one of the
  // modifiers then calls it with Released. Callable from any thread (the handler included):
  // the work runs on the service's thread and this returns its outcome, such as the
  // system's error when another program holds the combination.
  virtual Result<void, IoError> register_hotkey(std::uint32_t modifiers, std::uint32_t virtual_key,
                                                HotkeyHandler handler) = 0;
  // Removes every combination this service registered; once it returns, no handler is called
  // any more. Gives the first failure of a removal (the rest are removed all the same).
  virtual Result<void, IoError> unregister_all() = 0;
};

// Starts the service and its thread; dropping it removes its combinations and ends the
// thread. Fails where the system has no such hotkeys: everywhere but Windows, where the
// desktop host grabs the keys itself.
Result<std::unique_ptr<GlobalHotkeyService>, IoError> start_global_hotkey_service();

}  // namespace quarvelin::platform
