// What the commands and jobs may ask of the desktop application framework. The interface is
// free of the framework's own types; the program's shell implements it on the framework, and
// tests use the recording fake of quarvelin::host_fake.
//
// Threads: emit, the window operations and the shortcut service may be called from any
// thread; an implementation carries out window and shortcut work on its main thread and waits
// for the outcome, so every call returns its real result.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/host/shortcut.hpp"
#include "quarvelin/host/state_registry.hpp"
#include "quarvelin/host/tray.hpp"
#include "quarvelin/host/window.hpp"
#include "quarvelin/host/window_config.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::host {

class Host {
 public:
  virtual ~Host() = default;

  // Sends the event with its payload (compact JSON text) to every page. Callable from any
  // thread and never waits; called on the main thread, it hands the event to the pages
  // before it returns. Fails with a text when the event cannot be delivered.
  virtual Result<void, std::string> emit(std::string_view event, std::string payload_json) = 0;

  // The web-view window with exactly this label, or null when there is none.
  virtual std::shared_ptr<Window> webview_window(std::string_view label) = 0;
  // Builds a web-view window loading the application's own page; fails with a text.
  virtual Result<std::shared_ptr<Window>, std::string> build_webview_window(
      const WindowConfig& config) = 0;

  // The global shortcut service. remove_all_shortcuts leaves no shortcut of the program
  // registered; register_shortcut makes every press and release of the combination, anywhere
  // in the system, call the handler.
  virtual Result<void, std::string> remove_all_shortcuts() = 0;
  virtual Result<void, std::string> register_shortcut(const Shortcut& shortcut,
                                                      ShortcutHandler handler) = 0;

  // The system's opener: a folder opens in the file manager, a file with its associated
  // program. The error is the system's text.
  virtual Result<void, std::string> open_path(const std::filesystem::path& path) = 0;

  // Runs the task on the asynchronous runtime's worker threads, concurrently with other tasks.
  virtual void spawn_task(std::function<void()> task) = 0;

  // The application-state registry.
  virtual StateRegistry& states() = 0;

  // The tray icon and menu service.
  virtual Result<std::shared_ptr<Menu>, std::string> create_menu(
      const std::vector<MenuItem>& items) = 0;
  virtual Result<std::shared_ptr<TrayIcon>, std::string> build_tray_icon(
      TrayIconSettings settings) = 0;
  // The application's default window icon, or none.
  virtual std::optional<Image> default_window_icon() const = 0;

  // The application's data folder: the user's roaming application-data folder joined with
  // the application's identifier. Fails with a text when it cannot be resolved.
  virtual Result<std::filesystem::path, std::string> app_data_dir() const = 0;
  // The process's arguments, its own program path first.
  virtual std::vector<std::string> args() const = 0;

  // Queues the work to run on the main thread in a later turn of the event loop; fails with a
  // text once the event loop has ended.
  virtual Result<void, std::string> run_on_main_thread(std::function<void()> work) = 0;
  // Asks the event loop to end; the process then ends with the code.
  virtual void exit(int code) = 0;
};

// The handle through which commands and jobs reach the framework; jobs keep a copy.
using AppHandle = std::shared_ptr<Host>;

}  // namespace quarvelin::host
