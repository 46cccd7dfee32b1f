// A recording implementation of the host for tests: it keeps every event, window call,
// shortcut call and opened path in order, lets each operation be made to fail, runs tasks on
// threads of their own, and lets a test wait for events and answers without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarvelin/host/command.hpp"
#include "quarvelin/host/host.hpp"

namespace quarvelin::host::testing {

// How long a wait may last before the test counts it as a fault.
inline constexpr std::chrono::seconds kWaitLimit{60};

class FakeWindow : public Window {
 public:
  enum class Op {
    show,
    hide,
    set_focus,
    scale_factor,
    current_monitor,
    inner_size,
    outer_position,
    set_size,
    set_position
  };

  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  // What the queries answer.
  void set_scale_factor(double scale);
  void set_monitor(std::optional<Monitor> monitor);
  void set_inner_size(PhysicalSize size);
  void set_outer_position(PhysicalPosition position);
  // Makes every later call of the operation fail with the text.
  void fail(Op op, std::string text = "window operation failed");

  // The calls in order: "show", "scale_factor", "set_size 420x500", "set_position 0,572", …
  // (failed calls included).
  std::vector<std::string> calls() const;
  bool visible() const;

  std::string label() const override { return label_; }
  WindowResult<void> show() override;
  WindowResult<void> hide() override;
  WindowResult<void> set_focus() override;
  WindowResult<double> scale_factor() override;
  WindowResult<std::optional<Monitor>> current_monitor() override;
  WindowResult<PhysicalSize> inner_size() override;
  WindowResult<PhysicalPosition> outer_position() override;
  WindowResult<void> set_size(LogicalSize size) override;
  WindowResult<void> set_position(LogicalPosition position) override;

 private:
  // Records the call; the failure when the operation is made to fail.
  std::optional<WindowError> record(Op op, std::string call);

  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<Op, std::string> failing_;
  double scale_ = 1.0;
  std::optional<Monitor> monitor_ = Monitor{{1920, 1080}, {0, 0}, 1.0};
  PhysicalSize inner_{420, 380};
  PhysicalPosition outer_{750, 350};
  bool visible_ = false;
};

struct RecordedEvent {
  std::string name;
  std::string payload;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

class FakeMenu : public Menu {
 public:
  explicit FakeMenu(std::vector<MenuItem> items) : items_(std::move(items)) {}
  std::vector<MenuItem> items() const override { return items_; }

 private:
  std::vector<MenuItem> items_;
};

class FakeTrayIcon : public TrayIcon {
 public:
  explicit FakeTrayIcon(TrayIconSettings given) : settings(std::move(given)) {}
  const TrayIconSettings settings;
};

class FakeHost : public Host {
 public:
  FakeHost();

  // Windows. A closed window is gone: lookups find nothing.
  std::shared_ptr<FakeWindow> add_window(std::string label);
  void close_window(std::string_view label);

  // Events delivered so far, in order (failed sends are not delivered).
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view name) const;
  // Makes every send of the event fail.
  void fail_emits_of(std::string name);
  // Waits until the condition holds for the delivered events; false after kWaitLimit.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& condition) const;
  // Waits until `count` events of the name have been delivered.
  bool wait_for_count(std::string_view name, std::size_t count) const;

  // Shortcut service calls in order: "remove_all", "register Alt+KeyE".
  std::vector<std::string> shortcut_calls() const;
  std::optional<Shortcut> registered_shortcut() const;
  // Makes registrations fail with the text (none: succeed again).
  void fail_register(std::optional<std::string> text);
  // Calls the registered handler as the service would; false when none is registered.
  bool fire_shortcut(ShortcutState state);

  // Paths given to the opener; the opener fails with the text when set.
  std::vector<std::filesystem::path> opened_paths() const;
  void fail_open(std::optional<std::string> text);

  std::size_t tasks_started() const;

  // Window building: the settings of every window built, in order; building fails with the
  // text when set.
  std::vector<WindowConfig> built_windows() const;
  void fail_build_window(std::optional<std::string> text);

  // The tray: menus and icons built so far; building fails with the text when set.
  std::vector<std::shared_ptr<FakeMenu>> menus() const;
  std::vector<std::shared_ptr<FakeTrayIcon>> tray_icons() const;
  void fail_create_menu(std::optional<std::string> text);
  void fail_build_tray_icon(std::optional<std::string> text);
  // A 32 x 32 picture unless set otherwise.
  void set_default_window_icon(std::optional<Image> icon);

  void set_app_data_dir(Result<std::filesystem::path, std::string> dir);
  void set_args(std::vector<std::string> args);

  // Work queued for the main thread, run in order by run_queued (work queued meanwhile runs
  // too); queuing fails when fail_queue is set.
  std::size_t queued() const;
  void run_queued();
  void fail_queue(bool fail);
  // The codes exit was asked for, in order.
  std::vector<int> exit_codes() const;

  Result<void, std::string> emit(std::string_view event, std::string payload_json) override;
  std::shared_ptr<Window> webview_window(std::string_view label) override;
  Result<void, std::string> remove_all_shortcuts() override;
  Result<void, std::string> register_shortcut(const Shortcut& shortcut,
                                              ShortcutHandler handler) override;
  Result<void, std::string> open_path(const std::filesystem::path& path) override;
  void spawn_task(std::function<void()> task) override;
  StateRegistry& states() override { return states_; }
  Result<std::shared_ptr<Window>, std::string> build_webview_window(
      const WindowConfig& config) override;
  Result<std::shared_ptr<Menu>, std::string> create_menu(
      const std::vector<MenuItem>& items) override;
  Result<std::shared_ptr<TrayIcon>, std::string> build_tray_icon(
      TrayIconSettings settings) override;
  std::optional<Image> default_window_icon() const override;
  Result<std::filesystem::path, std::string> app_data_dir() const override;
  std::vector<std::string> args() const override;
  Result<void, std::string> run_on_main_thread(std::function<void()> work) override;
  void exit(int code) override;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::set<std::string, std::less<>> failing_events_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::vector<std::string> shortcut_calls_;
  std::optional<Shortcut> shortcut_;
  ShortcutHandler handler_;
  std::optional<std::string> register_failure_;
  std::vector<std::filesystem::path> opened_;
  std::optional<std::string> open_failure_;
  std::size_t tasks_ = 0;
  StateRegistry states_;
  std::vector<WindowConfig> built_windows_;
  std::optional<std::string> build_window_failure_;
  std::vector<std::shared_ptr<FakeMenu>> menus_;
  std::vector<std::shared_ptr<FakeTrayIcon>> tray_icons_;
  std::optional<std::string> menu_failure_;
  std::optional<std::string> tray_failure_;
  std::optional<Image> icon_;
  Result<std::filesystem::path, std::string> app_data_dir_;
  std::vector<std::string> args_{"quarvelin"};
  std::vector<std::function<void()>> queue_;
  bool queue_fails_ = false;
  std::vector<int> exit_codes_;
};

// Collects the answer of one request and lets the test wait for it.
class AnswerRecorder {
 public:
  AnswerRecorder();
  Responder responder() const;
  // The answer, once given.
  std::optional<CommandAnswer> answer() const;
  // Waits for the answer; none after kWaitLimit.
  std::optional<CommandAnswer> wait() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable given;
    std::optional<CommandAnswer> answer;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quarvelin::host::testing
