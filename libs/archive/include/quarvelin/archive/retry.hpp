// Three attempts at an operation that may fail for a moment (starting a program, renaming a
// file another program still holds): a wait of 50 ms after the first failure, 100 ms after the
// second; the last attempt's result stands.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace quarvelin::archive {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void sleep_for(std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
}

// `attempt` gives a Result; it is called up to three times, until one succeeds or fails in a
// way `retried` (given the error) does not take as passing.
template <class Attempt, class Retried>
auto retry_three_times_if(Attempt&& attempt, Retried&& retried, const Sleeper& sleep = sleep_for) {
  using namespace std::chrono_literals;
  auto result = attempt();
  for (const auto delay : {50ms, 100ms}) {
    if (result.ok() || !retried(result.error())) break;
    sleep(delay);
    result = attempt();
  }
  return result;
}

// `attempt` gives a Result; it is called up to three times, until one succeeds.
template <class Attempt>
auto retry_three_times(Attempt&& attempt, const Sleeper& sleep = sleep_for) {
  return retry_three_times_if(
      std::forward<Attempt>(attempt), [](const auto&) { return true; }, sleep);
}

}  // namespace quarvelin::archive
