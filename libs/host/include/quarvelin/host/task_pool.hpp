// Worker threads that run queued tasks: the asynchronous runtime of the commands, and with one
// thread a serial queue.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quarvelin::host {

class TaskPool {
 public:
  // At most `max_threads` threads, started when tasks wait and none is idle. Threads are
  // detached: a task that is still running when the pool is dropped runs to its end.
  explicit TaskPool(std::size_t max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task; tasks start in the order queued. False when no thread could be started
  // and none is left to run it.
  bool spawn(std::function<void()> task);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quarvelin::host
