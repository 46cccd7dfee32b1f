// The application state the commands share, registered once at start-up and found in the
// framework's state registry by its type.
#pragma once

#include <filesystem>

#include "commands/inspection.hpp"
#include "commands/poison_lock.hpp"
#include "quarvelin/preferences/preferences.hpp"

namespace quarvelin::desktop {

struct AppState {
  AppState(std::filesystem::path prefs_file, prefs::Preferences loaded)
      : prefs_path(std::move(prefs_file)),
        inspect_pass(std::make_shared<std::atomic<std::uint64_t>>(0)),
        prefs(std::move(loaded)) {}

  // Where set_preferences saves.
  const std::filesystem::path prefs_path;
  // The current inspection pass: replaced by inspect_archives, 0 after cancel_inspect, shared
  // with the inspection threads.
  const SharedPass inspect_pass;
  // The program's copy of the preferences.
  PoisonLock<prefs::Preferences> prefs;
};

}  // namespace quarvelin::desktop
