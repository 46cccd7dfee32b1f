// The system-wide hotkeys. Every test takes combinations of its own: the test programs run
// side by side, and the system's hotkeys are shared by all of them.
#include "quarvelin/platform/global_hotkey.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../test_support.hpp"

using namespace quarvelin::platform;
using quarvelin::Result;

namespace {

constexpr std::uint32_t kCtrlAltShift = MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_NOREPEAT;
constexpr int kAlreadyRegistered = 1409;  // ERROR_HOTKEY_ALREADY_REGISTERED

std::unique_ptr<GlobalHotkeyService> start() {
  auto service = start_global_hotkey_service();
  EXPECT_TRUE(service.ok()) << service.error().text();
  return service.ok() ? std::move(service.value()) : nullptr;
}

void expect_already_registered(const Result<void, IoError>& r) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().os_code(), kAlreadyRegistered);
  EXPECT_EQ(r.error().text(), os_error_text(kAlreadyRegistered));
}

TEST(GlobalHotkey, ACombinationIsRegisteredOnceUntilItIsRemoved) {
  auto first = start();
  auto second = start();
  ASSERT_TRUE(first && second);
  const auto r = first->register_hotkey(kCtrlAltShift, VK_F7, {});
  ASSERT_TRUE(r.ok()) << r.error().text();
  expect_already_registered(second->register_hotkey(kCtrlAltShift, VK_F7, {}));
  expect_already_registered(first->register_hotkey(kCtrlAltShift, VK_F7, {}));
  // Another key is another combination.
  EXPECT_TRUE(second->register_hotkey(kCtrlAltShift, VK_F6, {}).ok());

  ASSERT_TRUE(first->unregister_all().ok());
  EXPECT_TRUE(second->register_hotkey(kCtrlAltShift, VK_F7, {}).ok());
  EXPECT_TRUE(first->unregister_all().ok());  // nothing left to remove
  // A service that ends gives its combinations back.
  second.reset();
  EXPECT_TRUE(first->register_hotkey(kCtrlAltShift, VK_F7, {}).ok());
  EXPECT_TRUE(first->register_hotkey(kCtrlAltShift, VK_F6, {}).ok());
}

TEST(GlobalHotkey, CallsFromOtherThreadsGetTheRealOutcome) {
  auto service = start();
  ASSERT_TRUE(service);
  std::vector<std::optional<int>> codes(8);
  std::vector<std::thread> threads;
  for (auto& code : codes) {
    threads.emplace_back([&service, &code] {
      const auto r = service->register_hotkey(kCtrlAltShift, VK_F9, {});
      code = r.ok() ? 0 : r.error().os_code().value_or(-1);
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kAlreadyRegistered), 7);

  std::thread([&service] { EXPECT_TRUE(service->unregister_all().ok()); }).join();
  EXPECT_TRUE(service->register_hotkey(kCtrlAltShift, VK_F9, {}).ok());
}

void send_key(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

// What reaches a handler, and on which thread.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<HotkeyState> states;
  std::vector<std::thread::id> threads;
  std::vector<std::optional<int>> calls_back;  // registering again from inside the handler

  void record(HotkeyState state, std::optional<int> called_back) {
    const std::lock_guard lock(mutex);
    states.push_back(state);
    threads.push_back(std::this_thread::get_id());
    if (state == HotkeyState::Pressed) calls_back.push_back(called_back);
    changed.notify_all();
  }
  // Waits (for as long as a loaded machine may need) until count states have arrived.
  std::vector<HotkeyState> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return states.size() >= count; });
    return states;
  }
};

// The only test that presses keys: the keyboard is shared by the test programs running
// side by side, and another one pressing keys meanwhile would change the combinations.
TEST(GlobalHotkey, PressAndReleaseReachTheHandlerOnTheServiceThread) {
  auto service = start();
  ASSERT_TRUE(service);
  constexpr std::uint32_t kCtrlAlt = MOD_CONTROL | MOD_ALT | MOD_NOREPEAT;
  Recorder recorder;
  // The handler may call the service itself: the call runs at once, on its own thread.
  const auto registered = service->register_hotkey(kCtrlAlt, VK_F8, [&](HotkeyState state) {
    std::optional<int> again;
    if (state == HotkeyState::Pressed) {
      const auto r = service->register_hotkey(kCtrlAlt, VK_F8, {});
      again = r.ok() ? 0 : r.error().os_code().value_or(-1);
    }
    recorder.record(state, again);
  });
  ASSERT_TRUE(registered.ok()) << registered.error().text();
  using S = HotkeyState;
  // However the test ends, no key stays down for the programs that come after it.
  const struct LetGo {
    ~LetGo() {
      for (const WORD key : {VK_F8, VK_MENU, VK_CONTROL})
        send_key(key, true);
    }
  } let_go;

  // Held down with the key repeating: one press; letting go of the key: the release.
  send_key(VK_CONTROL, false);
  send_key(VK_MENU, false);
  send_key(VK_F8, false);
  EXPECT_EQ(recorder.wait_for(1), (std::vector<S>{S::Pressed}));
  send_key(VK_F8, false);
  send_key(VK_F8, false);
  send_key(VK_F8, true);
  EXPECT_EQ(recorder.wait_for(2), (std::vector<S>{S::Pressed, S::Released}));

  // Pressed again, then a modifier let go first.
  send_key(VK_F8, false);
  EXPECT_EQ(recorder.wait_for(3), (std::vector<S>{S::Pressed, S::Released, S::Pressed}));
  send_key(VK_MENU, true);
  EXPECT_EQ(recorder.wait_for(4),
            (std::vector<S>{S::Pressed, S::Released, S::Pressed, S::Released}));

  {
    const std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.calls_back,
              (std::vector<std::optional<int>>{kAlreadyRegistered, kAlreadyRegistered}));
    for (const auto& id : recorder.threads) {
      EXPECT_EQ(id, recorder.threads.front());
      EXPECT_NE(id, std::this_thread::get_id());
    }
  }
  send_key(VK_F8, true);
  send_key(VK_CONTROL, true);

  // A handler that removes every hotkey from inside its own press, as choosing the hotkey
  // anew does, outlives that call; the service then takes and serves a new one.
  ASSERT_TRUE(service->unregister_all().ok());
  static std::atomic<bool> removing{false};
  static std::atomic<bool> gone_while_removing{false};
  static std::atomic<int> removals{0};
  struct Owned {
    ~Owned() {
      if (removing) gone_while_removing = true;
    }
  };
  const auto removes_all = service->register_hotkey(
      kCtrlAlt, VK_F8, [&service, owned = std::make_shared<Owned>()](HotkeyState state) {
        if (state != HotkeyState::Pressed) return;
        removing = true;
        (void)service->unregister_all();
        removing = false;
        ++removals;
      });
  ASSERT_TRUE(removes_all.ok()) << removes_all.error().text();
  send_key(VK_CONTROL, false);
  send_key(VK_MENU, false);
  send_key(VK_F8, false);
  send_key(VK_F8, true);
  for (int i = 0; i < 400 && removals == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(removals, 1);
  EXPECT_FALSE(gone_while_removing);

  Recorder after;
  const auto again = service->register_hotkey(
      kCtrlAlt, VK_F8, [&after](HotkeyState state) { after.record(state, std::nullopt); });
  ASSERT_TRUE(again.ok()) << again.error().text();
  send_key(VK_F8, false);
  EXPECT_EQ(after.wait_for(1), (std::vector<S>{S::Pressed}));
  send_key(VK_F8, true);
  EXPECT_EQ(after.wait_for(2), (std::vector<S>{S::Pressed, S::Released}));
  EXPECT_TRUE(service->unregister_all().ok());
}

}  // namespace
