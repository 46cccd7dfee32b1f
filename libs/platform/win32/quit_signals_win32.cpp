#include "quarvelin/platform/quit_signals.hpp"

namespace quarvelin::platform {

// A program without a console gets no Ctrl+C; the end of a session reaches its windows.
Result<QuitSignals, IoError> QuitSignals::catch_them() {
  return err(IoError::with_message("quit signals are caught on POSIX systems only"));
}

std::vector<int> QuitSignals::take() const {
  return {};
}

}  // namespace quarvelin::platform
