/*
 * Unit tests for three host parts: StateRegistry keeps one state per type, Responder delivers a
 * single answer shared by all its copies, and TaskPool runs tasks on a bounded number of threads.
 * The TaskPool tests use Finished, a mutex-guarded record of finished task numbers, to wait for a
 * count of tasks without sleeping. Every wait is bounded by 30 seconds, so a broken pool makes a
 * test fail instead of hang.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "quarvelin/host/command.hpp"
#include "quarvelin/host/state_registry.hpp"
#include "quarvelin/host/task_pool.hpp"

namespace quarvelin::host {
namespace {

TEST(StateRegistry, KeepsTheFirstStateOfEachType) {
  StateRegistry registry;
  EXPECT_EQ(registry.get<int>(), nullptr);
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(registry.manage(first));
  // A second int is refused and the first one stays, as the later get<int>() check shows; a state
  // of another type is still accepted.
  EXPECT_FALSE(registry.manage(std::make_shared<int>(2)));
  EXPECT_TRUE(registry.manage(std::make_shared<double>(3.0)));
  EXPECT_EQ(registry.get<int>(), first);
  EXPECT_EQ(*registry.get<double>(), 3.0);
}

TEST(Responder, AnswersOnceAcrossCopies) {
  std::vector<CommandAnswer> delivered;
  Responder responder([&](CommandAnswer answer) { delivered.push_back(std::move(answer)); });
  const Responder copy = responder;
  EXPECT_FALSE(copy.answered());
  // The copy answers first; the later reject through the original is dropped because both copies
  // share the answered state, so exactly one answer is delivered.
  copy.resolve("null");
  responder.reject("late");
  EXPECT_TRUE(responder.answered());
  EXPECT_EQ(delivered, (std::vector<CommandAnswer>{{true, "null"}}));
}

// Counts finished tasks and lets a test wait for a number of them.
struct Finished {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> order;
  void add(int n) {
    std::lock_guard lock(mutex);
    order.push_back(n);
    changed.notify_all();
  }
  // Returns false when fewer than count tasks finish within 30 seconds, which lets ASSERT_TRUE
  // fail the test rather than block it.
  bool wait(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() >= count; });
  }
};

TEST(TaskPool, OneThreadRunsTasksInOrder) {
  Finished finished;
  // With a single thread the tasks must finish in spawn order, so order must read 0 to 49.
  TaskPool serial(1);
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(serial.spawn([&finished, i] { finished.add(i); }));
  ASSERT_TRUE(finished.wait(50));
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i)
    expected[i] = i;
  EXPECT_EQ(finished.order, expected);
}

TEST(TaskPool, RunsUpToItsThreadCountAtOnce) {
  // Each task waits until all four run together: with fewer threads this never ends.
  std::mutex mutex;
  std::condition_variable all_in;
  int running = 0;
  Finished finished;
  TaskPool pool(4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.spawn([&, i] {
      {
        std::unique_lock lock(mutex);
        ++running;
        all_in.notify_all();
        // The 30 second bound lets a waiting task give up instead of blocking forever when fewer
        // than four run together.
        all_in.wait_for(lock, std::chrono::seconds(30), [&] { return running == 4; });
      }
      finished.add(i);
    }));
  }
  ASSERT_TRUE(finished.wait(4));
  EXPECT_EQ(running, 4);
}

}  // namespace
}  // namespace quarvelin::host
