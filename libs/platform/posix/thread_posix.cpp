/*
 * Runs a function on a new POSIX thread with a chosen stack size and name, then waits for it to
 * finish before returning. The Start record lives on the caller's stack and is passed to
 * thread_main by pointer. This works only because the caller joins the thread before it returns.
 */
#include <pthread.h>

#include "quarvelin/platform/thread.hpp"

namespace quarvelin::platform {
namespace {

struct Start {
  std::function<void()> work;
  std::string name;
};

void* thread_main(void* arg) {
  auto* start = static_cast<Start*>(arg);
  // Thread names are limited to 15 bytes.
  (void)::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
  start->work();
  return nullptr;
}

}  // namespace

Result<void, IoError> run_on_new_thread(std::size_t stack_bytes, const std::string& name,
                                        std::function<void()> work) {
  pthread_attr_t attributes;
  if (int failure = ::pthread_attr_init(&attributes); failure != 0) {
    return err(IoError::from_os(failure));
  }
  // If the stack size is rejected, no thread is created, but the attributes are still destroyed.
  int failure = ::pthread_attr_setstacksize(&attributes, stack_bytes);
  Start start{std::move(work), name};
  pthread_t thread{};
  if (failure == 0) failure = ::pthread_create(&thread, &attributes, thread_main, &start);
  ::pthread_attr_destroy(&attributes);
  if (failure != 0) return err(IoError::from_os(failure));
  if (int joined = ::pthread_join(thread, nullptr); joined != 0) {
    return err(IoError::from_os(joined));
  }
  return {};
}

}  // namespace quarvelin::platform
