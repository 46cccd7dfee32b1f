// The desktop application framework on Qt, seen through Qt-free types: a builder that
// registers the platform services, the setup hook and the command handler, builds the
// application from the program's context, and runs the event loop for the rest of the
// process's life.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/host/command.hpp"
#include "quarvelin/host/host.hpp"
#include "quarvelin/host/tray.hpp"
#include "quarvelin/host/window_config.hpp"

namespace quarvelin::host::qt {

// The application's own origin: every page is served from it, and nothing else is loaded.
inline constexpr const char* kAppScheme = "quarvelin";
inline constexpr const char* kAppHost = "localhost";

// One answer of the embedded-asset server.
struct AssetResponse {
  std::string content_type;
  std::string body;
};

// What the framework takes from the program's application context.
struct ApplicationContext {
  std::string identifier;
  std::string product_name;
  // Created hidden or shown as configured, once the event loop is ready.
  std::vector<WindowConfig> windows;
  std::optional<Image> default_window_icon;
  // The URL path of a request, still percent-encoded, to its answer; none fails the request.
  std::function<std::optional<AssetResponse>(std::string_view raw_path)> serve_asset;
  // A framework operation ("service|operation") from a page: none when allowed, otherwise
  // the refusal text.
  std::function<std::optional<std::string>(std::string_view window_label, bool own_origin,
                                           std::string_view operation)>
      check_permission;
};

using SetupHook = std::function<Result<void, std::string>(const AppHandle&)>;
// True when the handler takes the command and answers it through the responder.
using CommandHandler = std::function<bool(const AppHandle&, CommandRequest)>;
using SecondInstanceHandler = std::function<void(Host&, const std::vector<std::string>& args,
                                                 const std::string& working_folder)>;

class Application;

class Builder {
 public:
  // Keeps a copy of the arguments as the process received them.
  Builder(int& argc, char** argv);
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // The platform services, registered in the order of the calls.
  Builder& opener();
  // A second start hands its arguments and working folder over to the first and ends with
  // exit code 0 while it is being built; the first calls the handler on its main thread.
  Builder& single_instance(SecondInstanceHandler on_second_start);
  Builder& global_shortcut();
  Builder& dialogs();
  // The launch registered when start-at-login is switched on carries these arguments.
  Builder& autostart(std::vector<std::string> launch_args);

  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  // Work for the end: it runs on the main thread once the event loop has ended (from then
  // on, what other threads ask of the host fails at once instead of waiting for the loop),
  // before the windows are closed and the process ends with the loop's exit code.
  Builder& on_exit(std::function<void()> hook);

  // Builds the application: the display, the services, the web engine's profile with the
  // asset scheme. Fails with a text; a second start ends here with exit code 0.
  Result<Application, std::string> build(ApplicationContext context);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class Application {
 public:
  struct Impl;
  explicit Application(std::unique_ptr<Impl> impl);
  ~Application();
  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;

  // Creates the configured windows, calls the setup hook and runs the event loop; the
  // process ends with the loop's exit code, after the exit hook. A window that cannot be created or
  // a failed setup writes "Failed to setup app: ..." to standard error and ends it with code 101.
  [[noreturn]] void run();

 private:
  std::unique_ptr<Impl> impl_;
};

// The scripts the framework places in every page before the page's own, in order.
std::vector<std::string> injected_scripts();

// Shows a modal error message with an OK button and returns when it is closed; false when no
// display could be reached to show it.
bool show_error_message(const std::string& caption, const std::string& text);

}  // namespace quarvelin::host::qt
