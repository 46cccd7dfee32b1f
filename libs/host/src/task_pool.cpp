/*
 * Runs tasks on detached threads that share one queue. spawn starts a thread only when no idle
 * thread can take the task and max_threads has not been reached. The destructor only sets stopping
 * and wakes the threads. Each thread keeps the shared state alive and works through the queue
 * before it exits.
 */
#include "quarvelin/host/task_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarvelin::host {

struct TaskPool::Shared {
  std::mutex mutex;
  std::condition_variable work;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t max_threads = 1;
  bool stopping = false;

  static void run(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      ++self->idle;
      self->work.wait(lock, [&] { return self->stopping || !self->queue.empty(); });
      --self->idle;
      // While stopping, the wait still returns for queued tasks, so the queue drains before a
      // thread ends.
      if (self->queue.empty()) break;  // stopping, nothing left
      auto task = std::move(self->queue.front());
      self->queue.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task's failure is its own; the thread goes on with the next one.
      }
      lock.lock();
    }
    --self->threads;
  }
};

TaskPool::TaskPool(std::size_t max_threads) : shared_(std::make_shared<Shared>()) {
  shared_->max_threads = max_threads == 0 ? 1 : max_threads;
}

TaskPool::~TaskPool() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->work.notify_all();
}

bool TaskPool::spawn(std::function<void()> task) {
  std::unique_lock lock(shared_->mutex);
  shared_->queue.push_back(std::move(task));
  // For example, with two idle threads and one queued task, one thread is woken and no new thread
  // is started.
  if (shared_->idle >= shared_->queue.size() || shared_->threads >= shared_->max_threads) {
    shared_->work.notify_one();
    return true;
  }
  try {
    std::thread([shared = shared_] { Shared::run(shared); }).detach();
    ++shared_->threads;
    return true;
  } catch (const std::system_error&) {
    // With no thread at all, the task is taken back out and false is returned.
    if (shared_->threads > 0) return true;  // a running thread will take it
    shared_->queue.pop_back();
    return false;
  }
}

}  // namespace quarvelin::host
