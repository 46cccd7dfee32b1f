#include "startup.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "commands/dispatcher.hpp"
#include "quarvelin/archive/stop.hpp"
#include "quarvelin/desktop/asset_server.hpp"
#include "quarvelin/desktop/context.hpp"
#include "quarvelin/host/qt/application.hpp"
#include "quarvelin/platform/error_dialog.hpp"
#include "quarvelin/platform/thread.hpp"
#include "shell/setup.hpp"
#include "shell/startup_text.hpp"

namespace quarvelin::desktop {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
// How long a quit waits at most for the extractions in progress to end and clean up after
// themselves: 7-Zip ends at once and placing at its next file, but removing what is left of
// a large staging folder takes its time. The wait ends as soon as they have.
constexpr std::chrono::seconds kExtractionStopWait{30};

[[noreturn]] void end_process(int code) {
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(code);
}

// What the framework takes from the application context, which lives as long as the process.
host::qt::ApplicationContext framework_context(std::shared_ptr<const ApplicationContext> context) {
  host::qt::ApplicationContext framework;
  framework.identifier = context->identity.identifier;
  framework.product_name = context->identity.product_name;
  framework.windows = context->windows;
  if (const auto& icon = context->default_window_icon) {
    framework.default_window_icon =
        host::Image{icon->width, icon->height, {icon->rgba.begin(), icon->rgba.end()}};
  }
  framework.serve_asset =
      [context](std::string_view raw_path) -> std::optional<host::qt::AssetResponse> {
    auto served = serve_asset(*context, raw_path);
    if (!served) return std::nullopt;
    return host::qt::AssetResponse{std::move(served->content_type), std::move(served->body)};
  };
  framework.check_permission = [context](std::string_view label, bool own_origin,
                                         std::string_view operation) -> std::optional<std::string> {
    auto checked = check_permission(context->capability, label, own_origin, operation);
    if (checked.ok()) return std::nullopt;
    return checked.error();
  };
  return framework;
}

}  // namespace

void program_entry(int& argc, char** argv) {
  run(argc, argv);
}

void run(int& argc, char** argv) {
  // 1-3. The builder, its services in their order, the setup hook and the command handler.
  host::qt::Builder builder(argc, argv);
  builder.opener()
      .single_instance(handle_second_instance)
      .global_shortcut()
      .dialogs()
      .autostart({"--hidden"});
  builder.setup(setup_app).invoke_handler(dispatch_command);
  // 7-Zip would go on writing after the program has gone, and leave its staging folders
  // behind. It is stopped once the event loop has ended: the extraction threads' calls to
  // the host then fail at once, so none of them can hold the stop up waiting for the loop.
  builder.on_exit([] { (void)archive::stop_extractions(kExtractionStopWait); });

  // 4. The application context, built on a thread of its own and joined at once.
  std::optional<Result<ApplicationContext, std::string>> built;
  auto thread = platform::run_on_new_thread(kContextStackBytes, "quarvelin-context", [&] {
    built.emplace(context_thread_main(embedded_asset_table()));
  });
  if (!thread.ok()) {
    std::cerr << "unable to create thread with 8MiB stack: " << thread.error().text() << "\n";
    end_process(101);
  }
  if (!built || !built->ok()) {
    std::cerr << "Quarvelin: the generated application context failed during its creation"
              << (built ? ": " + built->error() : std::string()) << "\n";
    end_process(101);
  }
  auto context = std::make_shared<const ApplicationContext>(std::move(built->value()));

  // 5. The application; a failure is shown in the start-up failure dialog.
  auto application = builder.build(framework_context(context));
  if (!application.ok()) {
    show_startup_error(application.error());
    end_process(1);
  }

  // 6-8. The event loop, for the rest of the process's life.
  application.value().run();
}

void show_startup_error(const std::string& message) {
  const std::string text = startup_error_text(message);
  std::cerr << "Quarvelin: " << text << "\n";
  std::cerr.flush();
  // The system's own dialog where there is one (Windows), the toolkit's otherwise.
  if (!platform::show_error_dialog(kStartupCaption, text)) {
    (void)host::qt::show_error_message(kStartupCaption, text);
  }
}

}  // namespace quarvelin::desktop
