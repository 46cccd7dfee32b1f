// The requests from outside that the program end, caught so that it can end the way its own
// Quit does. POSIX: the signals SIGINT (Ctrl+C in a terminal), SIGTERM (a log-out, a service
// manager, kill) and SIGHUP (the terminal closed). Their handler only writes the signal's
// number to a pipe, whose read end the event loop watches.
#pragma once

#include <cstdint>
#include <vector>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

class QuitSignals {
 public:
  // From now on, for the rest of the process's life, these signals no longer end the process:
  // each makes handle() readable instead. A signal the process was started with ignored
  // (SIGHUP under nohup, SIGINT in a shell's background job) stays ignored. Calling it again
  // gives the same pipe. Fails where there are no such signals (Windows: a log-out reaches
  // the windows there, not the process).
  static Result<QuitSignals, IoError> catch_them();

  // POSIX: the read end of the pipe, a descriptor that is readable while a caught signal has
  // not been taken.
  std::intptr_t handle() const noexcept { return handle_; }
  // The numbers of the signals caught since the last call, oldest first; empty when none is
  // waiting. Never blocks.
  std::vector<int> take() const;

 private:
  explicit QuitSignals(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace quarvelin::platform
