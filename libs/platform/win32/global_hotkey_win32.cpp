#include <windows.h>

#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/global_hotkey.hpp"

namespace quarvelin::platform {
namespace {

// How often the keys of a pressed combination are looked at until they are let go. Wine
// answers GetAsyncKeyState from a cache for up to 50 ms after a key was seen up, so looks
// closer together could take the previous release for this one.
constexpr ULONGLONG kReleasePollMs = 50;
// The identifiers an application may give its hotkeys.
constexpr int kLastId = 0xBFFF;

bool key_down(int virtual_key) {
  return (GetAsyncKeyState(virtual_key) & 0x8000) != 0;
}

class Win32HotkeyService final : public GlobalHotkeyService {
 public:
  Win32HotkeyService() = default;
  Win32HotkeyService(const Win32HotkeyService&) = delete;
  Win32HotkeyService& operator=(const Win32HotkeyService&) = delete;

  ~Win32HotkeyService() override {
    if (thread_.joinable()) {
      {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      SetEvent(wake_);
      thread_.join();
    }
    if (wake_ != nullptr) CloseHandle(wake_);
  }

  Result<void, IoError> start() {
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake_ == nullptr) return err(IoError::last_os_error());
    std::promise<DWORD> started;
    auto thread_id = started.get_future();
    // The thread owns the promise: it may still be inside set_value when get returns.
    try {
      thread_ = std::thread([this, started = std::move(started)]() mutable { run(started); });
    } catch (const std::system_error& e) {
      return err(io_error_from(e.code()));
    }
    thread_id_ = thread_id.get();
    return {};
  }

  Result<void, IoError> register_hotkey(std::uint32_t modifiers, std::uint32_t virtual_key,
                                        HotkeyHandler handler) override {
    return on_service_thread([&]() -> Result<void, IoError> {
      const int id = free_id();
      if (!RegisterHotKey(nullptr, id, modifiers, virtual_key)) {
        return err(IoError::last_os_error());
      }
      registrations_.push_back(Registration{id, modifiers, virtual_key,
                                            std::make_shared<HotkeyHandler>(std::move(handler))});
      return {};
    });
  }

  Result<void, IoError> unregister_all() override {
    return on_service_thread([&]() -> Result<void, IoError> {
      std::optional<IoError> first_failure;
      for (const Registration& r : registrations_) {
        if (!UnregisterHotKey(nullptr, r.id) && !first_failure) {
          first_failure = IoError::last_os_error();
        }
      }
      registrations_.clear();
      held_.reset();
      if (first_failure) return err(std::move(*first_failure));
      return {};
    });
  }

 private:
  struct Registration {
    int id;
    std::uint32_t modifiers;
    std::uint32_t virtual_key;
    std::shared_ptr<HotkeyHandler> handler;
  };

  // Runs the work on the service's thread and waits for it; directly when already there.
  template <class Work>
  Result<void, IoError> on_service_thread(Work work) {
    if (GetCurrentThreadId() == thread_id_) return work();
    std::promise<Result<void, IoError>> done;
    auto outcome = done.get_future();
    {
      const std::lock_guard lock(mutex_);
      tasks_.emplace_back([&] { done.set_value(work()); });
    }
    SetEvent(wake_);
    return outcome.get();
  }

  int free_id() {
    for (;;) {
      const int id = next_id_;
      next_id_ = next_id_ == kLastId ? 1 : next_id_ + 1;
      bool taken = false;
      for (const Registration& r : registrations_)
        taken = taken || r.id == id;
      if (!taken) return id;
    }
  }

  static void call(const std::shared_ptr<HotkeyHandler>& handler, HotkeyState state) {
    if (*handler) (*handler)(state);
  }

  void on_hotkey(int id) {
    std::optional<Registration> fired;
    for (const Registration& r : registrations_) {
      if (r.id == id) fired = r;
    }
    if (!fired) return;
    if (held_) {
      // The same combination still held down: no second press.
      if (held_->id == id) return;
      release_held();
    }
    held_ = std::move(fired);
    next_poll_ = GetTickCount64() + kReleasePollMs;
    // A handler that removes the hotkeys removes its own registration: it runs on a copy.
    const auto handler = held_->handler;
    call(handler, HotkeyState::Pressed);
  }

  // Whether the key or one of the modifiers of the held combination has been let go.
  bool let_go(const Registration& r) const {
    if (!key_down(static_cast<int>(r.virtual_key))) return true;
    if ((r.modifiers & MOD_ALT) && !key_down(VK_MENU)) return true;
    if ((r.modifiers & MOD_CONTROL) && !key_down(VK_CONTROL)) return true;
    if ((r.modifiers & MOD_SHIFT) && !key_down(VK_SHIFT)) return true;
    if ((r.modifiers & MOD_WIN) && !key_down(VK_LWIN) && !key_down(VK_RWIN)) return true;
    return false;
  }

  void release_held() {
    const auto handler = std::move(held_->handler);
    held_.reset();
    call(handler, HotkeyState::Released);
  }

  // Runs the queued work; false once the service is being stopped.
  bool run_tasks() {
    for (;;) {
      std::function<void()> task;
      {
        const std::lock_guard lock(mutex_);
        if (tasks_.empty()) return !stopping_;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  void run(std::promise<DWORD>& started) {
    // The thread's message queue, which WM_HOTKEY reaches, exists from the first look at it.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    started.set_value(GetCurrentThreadId());
    for (;;) {
      DWORD timeout = INFINITE;
      if (held_) {
        const ULONGLONG now = GetTickCount64();
        timeout = now >= next_poll_ ? 0 : static_cast<DWORD>(next_poll_ - now);
      }
      MsgWaitForMultipleObjectsEx(1, &wake_, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_HOTKEY) {
          on_hotkey(static_cast<int>(message.wParam));
        } else {
          DispatchMessageW(&message);
        }
      }
      if (!run_tasks()) break;
      if (held_ && GetTickCount64() >= next_poll_) {
        if (let_go(*held_)) {
          release_held();
        } else {
          next_poll_ = GetTickCount64() + kReleasePollMs;
        }
      }
    }
    for (const Registration& r : registrations_)
      UnregisterHotKey(nullptr, r.id);
  }

  HANDLE wake_ = nullptr;
  std::thread thread_;
  DWORD thread_id_ = 0;

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;

  // The service thread's own.
  std::vector<Registration> registrations_;
  int next_id_ = 1;
  std::optional<Registration> held_;  // pressed, its release not yet reported
  ULONGLONG next_poll_ = 0;           // when to look at its keys next
};

}  // namespace

Result<std::unique_ptr<GlobalHotkeyService>, IoError> start_global_hotkey_service() {
  auto service = std::make_unique<Win32HotkeyService>();
  if (auto started = service->start(); !started) return err(std::move(started).error());
  return std::unique_ptr<GlobalHotkeyService>(std::move(service));
}

}  // namespace quarvelin::platform
