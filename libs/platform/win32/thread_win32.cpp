/*
 * Runs work on a new thread with the given stack reservation and blocks until it ends, so the
 * caller gets a stack of that size, not concurrency.
 */
#include <windows.h>

#include "quarvelin/platform/thread.hpp"

namespace quarvelin::platform {
namespace {

struct Start {
  std::function<void()> work;
};

DWORD WINAPI thread_main(LPVOID arg) {
  static_cast<Start*>(arg)->work();
  return 0;
}

}  // namespace

Result<void, IoError> run_on_new_thread(std::size_t stack_bytes, const std::string& /*name*/,
                                        std::function<void()> work) {
  // start stays in this frame, which outlives the thread because of the wait below.
  Start start{std::move(work)};
  // The size is the stack's reservation, not its first commitment.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return err(IoError::last_os_error());
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace quarvelin::platform
