/*
 * Test doubles for the host and its windows. Each FakeWindow, and the FakeHost, guards its state
 * with a mutex and records the calls made on it for a test to read back. Either can fail a chosen
 * operation with a set text instead of acting. Emitted events are kept in a list that wait_for and
 * wait_for_count watch until kWaitLimit. Work for the main thread waits in a queue until
 * run_queued runs it. AnswerRecorder captures the answer given through a Responder that it makes.
 */
#include "quarvelin/host/testing/fake_host.hpp"

#include <thread>

namespace quarvelin::host::testing {
namespace {

std::string number_text(double value) {
  std::string text = std::to_string(value);
  // "420.000000" -> "420", "572.500000" -> "572.5"
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Setters take the same lock as the window's calls, so a test can change values while another
// thread is calling.
void FakeWindow::set_scale_factor(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}

void FakeWindow::set_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mutex_);
  monitor_ = monitor;
}

void FakeWindow::set_inner_size(PhysicalSize size) {
  std::lock_guard lock(mutex_);
  inner_ = size;
}

void FakeWindow::set_outer_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  outer_ = position;
}

// A second fail for the same op replaces the earlier text.
void FakeWindow::fail(Op op, std::string text) {
  std::lock_guard lock(mutex_);
  failing_[op] = std::move(text);
}

std::vector<std::string> FakeWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool FakeWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

// Callers hold mutex_. The call is recorded even when it fails, and a failing call changes no
// other state.
std::optional<WindowError> FakeWindow::record(Op op, std::string call) {
  calls_.push_back(std::move(call));
  auto failing = failing_.find(op);
  if (failing == failing_.end()) return std::nullopt;
  return WindowError{failing->second};
}

WindowResult<void> FakeWindow::show() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::show, "show")) return err(*failure);
  visible_ = true;
  return {};
}

WindowResult<void> FakeWindow::hide() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::hide, "hide")) return err(*failure);
  visible_ = false;
  return {};
}

WindowResult<void> FakeWindow::set_focus() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::set_focus, "set_focus")) return err(*failure);
  return {};
}

WindowResult<double> FakeWindow::scale_factor() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::scale_factor, "scale_factor")) return err(*failure);
  return scale_;
}

WindowResult<std::optional<Monitor>> FakeWindow::current_monitor() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::current_monitor, "current_monitor")) return err(*failure);
  return monitor_;
}

WindowResult<PhysicalSize> FakeWindow::inner_size() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::inner_size, "inner_size")) return err(*failure);
  return inner_;
}

WindowResult<PhysicalPosition> FakeWindow::outer_position() {
  std::lock_guard lock(mutex_);
  if (auto failure = record(Op::outer_position, "outer_position")) return err(*failure);
  return outer_;
}

WindowResult<void> FakeWindow::set_size(LogicalSize size) {
  std::lock_guard lock(mutex_);
  auto call = "set_size " + number_text(size.width) + "x" + number_text(size.height);
  if (auto failure = record(Op::set_size, std::move(call))) return err(*failure);
  // Logical size becomes physical by the current scale, truncated toward zero: 333.3 at a scale of
  // 1.5 gives 499.95, stored as 499.
  inner_ = {static_cast<std::uint32_t>(size.width * scale_),
            static_cast<std::uint32_t>(size.height * scale_)};
  return {};
}

WindowResult<void> FakeWindow::set_position(LogicalPosition position) {
  std::lock_guard lock(mutex_);
  auto call = "set_position " + number_text(position.x) + "," + number_text(position.y);
  if (auto failure = record(Op::set_position, std::move(call))) return err(*failure);
  // Truncated the same way: -10.5 at a scale of 1 gives -10.
  outer_ = {static_cast<std::int32_t>(position.x * scale_),
            static_cast<std::int32_t>(position.y * scale_)};
  return {};
}

// The default icon is 32 x 32 pixels with every byte 0xff; the app data folder is only a path
// value.
FakeHost::FakeHost()
    : icon_(Image{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xff)}),
      app_data_dir_(std::filesystem::path("/fake/roaming/com.quarvelin.desktop")) {}

std::shared_ptr<FakeWindow> FakeHost::add_window(std::string label) {
  // The window is made before the lock is taken. A window already under this label is replaced,
  // though anyone holding it keeps their pointer.
  auto window = std::make_shared<FakeWindow>(label);
  std::lock_guard lock(mutex_);
  windows_[std::move(label)] = window;
  return window;
}

void FakeHost::close_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // Only forgets the window; anyone holding its pointer can still use it.
  if (auto found = windows_.find(label); found != windows_.end()) windows_.erase(found);
}

std::vector<RecordedEvent> FakeHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> FakeHost::events_named(std::string_view name) const {
  std::vector<RecordedEvent> named;
  // Filters a copy taken under the lock, so the lock is not held while comparing names.
  for (auto& event : events()) {
    if (event.name == name) named.push_back(std::move(event));
  }
  return named;
}

void FakeHost::fail_emits_of(std::string name) {
  std::lock_guard lock(mutex_);
  failing_events_.insert(std::move(name));
}

bool FakeHost::wait_for(
    const std::function<bool(const std::vector<RecordedEvent>&)>& condition) const {
  std::unique_lock lock(mutex_);
  // The condition runs with the lock held, once at the start and again after each emit; false
  // means kWaitLimit passed first.
  return changed_.wait_for(lock, kWaitLimit, [&] { return condition(events_); });
}

bool FakeHost::wait_for_count(std::string_view name, std::size_t count) const {
  return wait_for([&](const std::vector<RecordedEvent>& events) {
    std::size_t seen = 0;
    for (const auto& event : events)
      seen += event.name == name ? 1 : 0;
    return seen >= count;
  });
}

std::vector<std::string> FakeHost::shortcut_calls() const {
  std::lock_guard lock(mutex_);
  return shortcut_calls_;
}

std::optional<Shortcut> FakeHost::registered_shortcut() const {
  std::lock_guard lock(mutex_);
  return shortcut_;
}

void FakeHost::fail_register(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  register_failure_ = std::move(text);
}

bool FakeHost::fire_shortcut(ShortcutState state) {
  ShortcutHandler handler;
  Shortcut shortcut;
  {
    std::lock_guard lock(mutex_);
    if (!shortcut_ || !handler_) return false;
    handler = handler_;
    shortcut = *shortcut_;
  }
  handler(shortcut, state);
  return true;
}

std::vector<std::filesystem::path> FakeHost::opened_paths() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void FakeHost::fail_open(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  open_failure_ = std::move(text);
}

std::size_t FakeHost::tasks_started() const {
  std::lock_guard lock(mutex_);
  return tasks_;
}

Result<void, std::string> FakeHost::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  // A failing event is neither recorded nor signalled, so waiters never see it.
  if (failing_events_.contains(event)) return err(std::string("event could not be delivered"));
  events_.push_back({std::string(event), std::move(payload_json)});
  changed_.notify_all();
  return {};
}

std::shared_ptr<Window> FakeHost::webview_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Result<void, std::string> FakeHost::remove_all_shortcuts() {
  std::lock_guard lock(mutex_);
  shortcut_calls_.push_back("remove_all");
  shortcut_.reset();
  handler_ = nullptr;
  return {};
}

Result<void, std::string> FakeHost::register_shortcut(const Shortcut& shortcut,
                                                      ShortcutHandler handler) {
  std::lock_guard lock(mutex_);
  // The attempt is recorded before the failure check; a failed register keeps the previous
  // shortcut and handler.
  shortcut_calls_.push_back("register " + platform::shortcut_text(shortcut));
  if (register_failure_) return err(*register_failure_);
  shortcut_ = shortcut;
  handler_ = std::move(handler);
  return {};
}

Result<void, std::string> FakeHost::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  // A failed open is not added to the opened paths.
  if (open_failure_) return err(*open_failure_);
  opened_.push_back(path);
  return {};
}

void FakeHost::spawn_task(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++tasks_;
  }
  // Runs at once on a detached thread, so a test must wait for the task's effects itself.
  std::thread(std::move(task)).detach();
}

std::vector<WindowConfig> FakeHost::built_windows() const {
  std::lock_guard lock(mutex_);
  return built_windows_;
}

void FakeHost::fail_build_window(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  build_window_failure_ = std::move(text);
}

std::vector<std::shared_ptr<FakeMenu>> FakeHost::menus() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

std::vector<std::shared_ptr<FakeTrayIcon>> FakeHost::tray_icons() const {
  std::lock_guard lock(mutex_);
  return tray_icons_;
}

void FakeHost::fail_create_menu(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  menu_failure_ = std::move(text);
}

void FakeHost::fail_build_tray_icon(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(text);
}

void FakeHost::set_default_window_icon(std::optional<Image> icon) {
  std::lock_guard lock(mutex_);
  icon_ = std::move(icon);
}

void FakeHost::set_app_data_dir(Result<std::filesystem::path, std::string> dir) {
  std::lock_guard lock(mutex_);
  app_data_dir_ = std::move(dir);
}

void FakeHost::set_args(std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  args_ = std::move(args);
}

std::size_t FakeHost::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void FakeHost::run_queued() {
  for (;;) {
    std::function<void()> work;
    {
      // Takes one item at a time and runs it outside the lock. Work that queues more work through
      // run_on_main_thread therefore has that work run in the same call. The loop stops once the
      // queue is empty.
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.erase(queue_.begin());
    }
    work();
  }
}

void FakeHost::fail_queue(bool fail) {
  std::lock_guard lock(mutex_);
  queue_fails_ = fail;
}

std::vector<int> FakeHost::exit_codes() const {
  std::lock_guard lock(mutex_);
  return exit_codes_;
}

Result<std::shared_ptr<Window>, std::string> FakeHost::build_webview_window(
    const WindowConfig& config) {
  {
    // The config is recorded even when building fails. The lock is released before add_window,
    // which takes it again.
    std::lock_guard lock(mutex_);
    built_windows_.push_back(config);
    if (build_window_failure_) return err(*build_window_failure_);
  }
  auto window = add_window(config.label);
  // A visible config shows the window, which adds "show" to its calls; the result of show is
  // ignored.
  if (config.visible) (void)window->show();
  return std::shared_ptr<Window>(window);
}

Result<std::shared_ptr<Menu>, std::string> FakeHost::create_menu(
    const std::vector<MenuItem>& items) {
  std::lock_guard lock(mutex_);
  if (menu_failure_) return err(*menu_failure_);
  // Every menu made is kept, so tests can reach it through menus().
  auto menu = std::make_shared<FakeMenu>(items);
  menus_.push_back(menu);
  return std::shared_ptr<Menu>(menu);
}

Result<std::shared_ptr<TrayIcon>, std::string> FakeHost::build_tray_icon(
    TrayIconSettings settings) {
  std::lock_guard lock(mutex_);
  if (tray_failure_) return err(*tray_failure_);
  auto icon = std::make_shared<FakeTrayIcon>(std::move(settings));
  tray_icons_.push_back(icon);
  return std::shared_ptr<TrayIcon>(icon);
}

std::optional<Image> FakeHost::default_window_icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

Result<std::filesystem::path, std::string> FakeHost::app_data_dir() const {
  std::lock_guard lock(mutex_);
  // Returns the set result as it is, error included.
  return app_data_dir_;
}

std::vector<std::string> FakeHost::args() const {
  std::lock_guard lock(mutex_);
  return args_;
}

Result<void, std::string> FakeHost::run_on_main_thread(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // Rejected work is not queued.
  if (queue_fails_) return err(std::string("the event loop is gone"));
  queue_.push_back(std::move(work));
  return {};
}

void FakeHost::exit(int code) {
  std::lock_guard lock(mutex_);
  // Only records the code; nothing stops.
  exit_codes_.push_back(code);
}

AnswerRecorder::AnswerRecorder() : state_(std::make_shared<State>()) {}

Responder AnswerRecorder::responder() const {
  // Each call makes a new Responder over the same state. Each Responder delivers at most once, but
  // answers from different responders overwrite one another.
  return Responder([state = state_](CommandAnswer answer) {
    std::lock_guard lock(state->mutex);
    state->answer = std::move(answer);
    state->given.notify_all();
  });
}

std::optional<CommandAnswer> AnswerRecorder::answer() const {
  std::lock_guard lock(state_->mutex);
  return state_->answer;
}

std::optional<CommandAnswer> AnswerRecorder::wait() const {
  std::unique_lock lock(state_->mutex);
  // Empty if no answer came within kWaitLimit.
  state_->given.wait_for(lock, kWaitLimit, [&] { return state_->answer.has_value(); });
  return state_->answer;
}

}  // namespace quarvelin::host::testing
