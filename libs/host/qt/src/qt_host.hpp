// The host interface on Qt: windows by label, the page bridges with their permission check,
// the event emitter, the tray, the shortcut service, the opener, the task runtime and the
// main-thread queue.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineProfile>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui_thread.hpp"
#include "native.hpp"
#include "page_bridge.hpp"
#include "quarvelin/host/host.hpp"
#include "quarvelin/host/qt/application.hpp"
#include "quarvelin/host/task_pool.hpp"
#include "web_window.hpp"

namespace quarvelin::host::qt {

// Which services the builder registered, and their settings.
struct Services {
  bool opener = false;
  bool global_shortcut = false;
  bool dialogs = false;
  bool autostart = false;
  std::vector<std::string> autostart_args;
};

class QtHost final : public Host, public std::enable_shared_from_this<QtHost> {
 public:
  // Made on the GUI thread, after the application object.
  QtHost(ApplicationContext context, CommandHandler handler, Services services,
         std::vector<std::string> args);
  ~QtHost() override;

  const ApplicationContext& context() const { return context_; }
  // Closes every window and lets the web engine go; on the GUI thread, after the loop.
  void shut_down();

  Result<void, std::string> emit(std::string_view event, std::string payload_json) override;
  std::shared_ptr<Window> webview_window(std::string_view label) override;
  Result<std::shared_ptr<Window>, std::string> build_webview_window(
      const WindowConfig& config) override;
  Result<void, std::string> remove_all_shortcuts() override;
  Result<void, std::string> register_shortcut(const Shortcut& shortcut,
                                              ShortcutHandler handler) override;
  Result<void, std::string> open_path(const std::filesystem::path& path) override;
  void spawn_task(std::function<void()> task) override;
  StateRegistry& states() override { return states_; }
  Result<std::shared_ptr<Menu>, std::string> create_menu(
      const std::vector<MenuItem>& items) override;
  Result<std::shared_ptr<TrayIcon>, std::string> build_tray_icon(
      TrayIconSettings settings) override;
  std::optional<Image> default_window_icon() const override;
  Result<std::filesystem::path, std::string> app_data_dir() const override;
  std::vector<std::string> args() const override { return args_; }
  Result<void, std::string> run_on_main_thread(std::function<void()> work) override;
  void exit(int code) override;

 private:
  // GUI thread.
  QWebEngineProfile* profile();
  Result<std::shared_ptr<Window>, std::string> create_window(const WindowConfig& config);
  // The page's operations (page_operations.cpp, autostart.cpp).
  void handle_invoke(PageBridge& bridge, int id, const QString& command, const QString& args);
  void run_plugin(PageBridge& bridge, const std::string& operation, const nlohmann::json& args,
                  const Responder& responder);
  void run_autostart(const std::string& operation, const Responder& responder);
  Responder responder_for(PageBridge& bridge, int id) const;

  QObject* gui_context_;
  GuiThread gui_;
  ApplicationContext context_;
  CommandHandler handler_;
  Services services_;
  std::vector<std::string> args_;
  StateRegistry states_;
  TaskPool tasks_{8};
  // Synchronous commands run here one after another, in the order the pages sent them, so
  // that the GUI thread never waits for them.
  TaskPool commands_{1};

  QPointer<QWebEngineProfile> profile_;                 // GUI thread
  std::unique_ptr<native::ShortcutService> shortcuts_;  // GUI thread
  std::optional<std::string> shortcut_failure_;
  std::vector<QPointer<PageBridge>> bridges_;  // GUI thread

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows_;
};

}  // namespace quarvelin::host::qt
