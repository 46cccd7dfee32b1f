#include "commands/poison_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quarvelin::desktop {
namespace {

TEST(PoisonLock, MarkedForGoodWhenItsHolderFails) {
  PoisonLock<int> lock(1);
  {
    auto held = lock.lock();
    ASSERT_TRUE(held);
    **held = 2;
  }
  EXPECT_FALSE(lock.poisoned());
  std::thread([&] {
    try {
      auto held = lock.lock();
      throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
  }).join();
  EXPECT_TRUE(lock.poisoned());
  EXPECT_FALSE(lock.lock());
  EXPECT_FALSE(lock.lock());
}

// A lock taken and released by a destructor that runs while another failure unwinds is left
// in good order: only a failure that starts while it is held marks it.
TEST(PoisonLock, ReleasedNormallyDuringUnrelatedUnwinding) {
  PoisonLock<int> lock(0);
  struct Cleanup {
    PoisonLock<int>& lock;
    ~Cleanup() {
      if (auto held = lock.lock()) ++**held;
    }
  };
  try {
    Cleanup cleanup{lock};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.poisoned());
  auto held = lock.lock();
  ASSERT_TRUE(held);
  EXPECT_EQ(**held, 1);
}

}  // namespace
}  // namespace quarvelin::desktop
