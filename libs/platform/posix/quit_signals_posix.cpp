#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "quarvelin/platform/quit_signals.hpp"

namespace quarvelin::platform {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends; made once, before the first handler is installed, and never closed.
int read_end = -1;
int write_end = -1;

// Only a write, which is safe in a signal handler; a full pipe drops the byte, and one that
// is waiting already makes the end readable.
void on_quit_signal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(write_end, &byte, 1);
  errno = saved;
}

Result<void, IoError> install() {
  if (read_end < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return err(IoError::last_os_error());
    read_end = ends[0];
    write_end = ends[1];
  }
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kQuitSignals) {
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) != 0) return err(IoError::last_os_error());
    if (previous.sa_handler == SIG_IGN || previous.sa_handler == on_quit_signal) continue;
    if (::sigaction(number, &action, nullptr) != 0) return err(IoError::last_os_error());
  }
  return {};
}

}  // namespace

Result<QuitSignals, IoError> QuitSignals::catch_them() {
  static std::mutex lock;
  const std::lock_guard held(lock);
  if (auto installed = install(); !installed) return err(std::move(installed).error());
  return QuitSignals(read_end);
}

std::vector<int> QuitSignals::take() const {
  std::vector<int> taken;
  unsigned char bytes[64];
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return taken;
    taken.insert(taken.end(), bytes, bytes + n);
  }
}

}  // namespace quarvelin::platform
