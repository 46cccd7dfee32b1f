// The per-system halves of start at login; autostart.cpp has checked the name.
#pragma once

#include "quarvelin/platform/autostart.hpp"

namespace quarvelin::platform::detail {

Result<bool, IoError> system_autostart_enabled(std::string_view app_name);
Result<void, IoError> system_enable_autostart(const AutostartEntry& entry);
Result<void, IoError> system_disable_autostart(std::string_view app_name);

}  // namespace quarvelin::platform::detail
