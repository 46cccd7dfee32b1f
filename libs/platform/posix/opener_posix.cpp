/*
 * Opens a path with the desktop's default handler by running xdg-open, located through
 * find_program, with none of its output captured. The child is polled every 20 ms for up to five
 * seconds. If it exits in that time, its status decides success or failure. If it is still
 * running, the open counts as a success, and the child is handed to a detached thread that waits
 * on it.
 */
#include <chrono>
#include <string>
#include <thread>

#include "quarvelin/platform/opener.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::platform {
namespace {

// xdg-open returns once the handler has started; some handlers keep it waiting for good.
constexpr auto kOpenerPatience = std::chrono::seconds(5);

}  // namespace

Result<void, IoError> open_with_system_handler(const std::filesystem::path& path) {
  const auto opener = find_program("xdg-open");
  if (!opener) return err(IoError::with_message("xdg-open was not found on PATH"));

  Command command;
  command.program = *opener;
  command.args = {path.string()};
  command.capture_stdout = false;
  command.capture_stderr = false;
  auto child = spawn(command);
  if (!child.ok()) return err(child.error());

  const auto deadline = std::chrono::steady_clock::now() + kOpenerPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = child.value().try_wait();
    if (!status.ok()) return err(status.error());
    // An empty status means the child is still running; an empty code means a signal ended it.
    if (status.value()) {
      if (status.value()->success()) return {};
      const auto code = status.value()->code;
      return err(IoError::with_message(
          "xdg-open could not open " + path.string() +
          (code ? " (exit status " + std::to_string(*code) + ")" : " (it was killed)")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: it has started the handler. Reap it when it ends.
  std::thread([owned = std::move(child.value())]() mutable { (void)owned.wait(); }).detach();
  return {};
}

}  // namespace quarvelin::platform
