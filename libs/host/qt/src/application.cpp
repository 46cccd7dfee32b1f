/*
 * Builds and runs the Qt application. Builder methods only record service flags and hooks in
 * Parts. build then prepares the web engine, checks the display, creates the QApplication and,
 * when single-instance is on, claims that role. A start that has handed over ends at once with
 * code 0. Otherwise the QtHost is made from the context and the parts. run queues window creation
 * and the setup hook for the first turn of the loop, runs the loop, then the exit hook and the
 * host's shutdown, and ends the process with std::_Exit.
 */
#include "quarvelin/host/qt/application.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "asset_scheme.hpp"
#include "native.hpp"
#include "qt_host.hpp"
#include "quarvelin/platform/quit_signals.hpp"
#include "single_instance.hpp"

namespace quarvelin::host::qt {
namespace {

// The program keeps no log: the framework's own diagnostics stay quiet, but for a fatal one.
void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Every message below fatal is dropped without a trace.
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
  }
}

// std::_Exit runs no atexit handlers or static destructors and flushes nothing, so every C++ and C
// stream is flushed here first. Without this, buffered output such as the setup failure text could
// be lost.
[[noreturn]] void end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

// The signals that ask the program to end from outside (Ctrl+C, a log-out, the terminal
// closing) end the event loop with exit code 0, as Quit does, so that the exit hook runs.
// None where the system has no such signals.
std::unique_ptr<QSocketNotifier> quit_on_signals() {
  // With no quit signals on this system there is no notifier, and the loop can then only end
  // through the program itself.
  auto signals = platform::QuitSignals::catch_them();
  if (!signals) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(signals->handle()),
                                                    QSocketNotifier::Read);
  // The slot fires when the signals' handle becomes readable. The pending signal is taken before
  // the loop ends with 0, so run goes on to the exit hook as it does on an ordinary Quit.
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [signals = *signals] {
    (void)signals.take();
    QCoreApplication::exit(0);
  });
  // The notifier only works while it lives; run holds it across exec.
  return notifier;
}

}  // namespace

// argc is kept as a pointer because QApplication takes it by reference, and argc and argv must
// stay valid for as long as the application object lives.
struct Builder::Parts {
  int* argc = nullptr;
  char** argv = nullptr;
  std::vector<std::string> args;
  Services services;
  bool single_instance = false;
  SecondInstanceHandler on_second_start;
  SetupHook setup;
  CommandHandler handler;
  std::function<void()> on_exit;
};

struct Application::Impl {
  std::unique_ptr<QApplication> application;
  std::shared_ptr<QtHost> host;
  std::unique_ptr<SingleInstance> single_instance;
  SetupHook setup;
  std::function<void()> on_exit;
};

// The strings are copied before QApplication exists, because QApplication removes the Qt options
// it recognises from argv.
Builder::Builder(int& argc, char** argv) : parts_(std::make_unique<Parts>()) {
  parts_->argc = &argc;
  parts_->argv = argv;
  for (int i = 0; i < argc; ++i)
    parts_->args.emplace_back(argv[i]);
}

Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

// The service methods only set flags; nothing is created until build.
Builder& Builder::opener() {
  parts_->services.opener = true;
  return *this;
}

Builder& Builder::single_instance(SecondInstanceHandler on_second_start) {
  parts_->single_instance = true;
  parts_->on_second_start = std::move(on_second_start);
  return *this;
}

Builder& Builder::global_shortcut() {
  parts_->services.global_shortcut = true;
  return *this;
}

Builder& Builder::dialogs() {
  parts_->services.dialogs = true;
  return *this;
}

Builder& Builder::autostart(std::vector<std::string> launch_args) {
  parts_->services.autostart = true;
  parts_->services.autostart_args = std::move(launch_args);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  parts_->handler = std::move(handler);
  return *this;
}

Builder& Builder::on_exit(std::function<void()> hook) {
  parts_->on_exit = std::move(hook);
  return *this;
}

// The order of steps matters. The scheme and the OpenGL attribute must be set before the
// QApplication is constructed, and the display is checked first so that a missing display comes
// back as a text.
Result<Application, std::string> Builder::build(ApplicationContext context) {
  // The web engine must know the scheme before the application object exists.
  register_app_scheme();
  native::prefer_light_rendering();
  // The web engine needs shared OpenGL contexts set before the application object; this is skipped
  // when Qt Quick is forced to software rendering.
  if (qgetenv("QT_QUICK_BACKEND") != "software") {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
  if (auto display = native::check_display(); !display.ok()) return err(display.error());
  qInstallMessageHandler(quiet_messages);

  auto impl = std::make_unique<Application::Impl>();
  impl->application = std::make_unique<QApplication>(*parts_->argc, parts_->argv);
  QApplication::setApplicationName(QString::fromStdString(context.product_name));
  // Closing the last window does not end the loop; it ends only on an explicit exit, such as Quit
  // or a quit signal.
  QApplication::setQuitOnLastWindowClosed(false);

  // A second start hands over before anything of its own appears, and ends.
  auto host_slot = std::make_shared<std::weak_ptr<QtHost>>();
  if (parts_->single_instance) {
    auto on_second = [host_slot, handler = parts_->on_second_start](
                         const std::vector<std::string>& args, const std::string& cwd) {
      if (auto live = host_slot->lock(); live && handler) handler(*live, args, cwd);
    };
    // For the first instance, claim fills impl->single_instance, so its listener lives as long as
    // the Application.
    auto role = SingleInstance::claim(parts_->args, on_second, impl->single_instance);
    if (!role.ok()) return err(role.error());
    if (role.value() == SingleInstance::Role::handed_over) {
      // The application object is destroyed before the process ends.
      impl->application.reset();
      end_process(0);
    }
  }

  // The handler and services are moved out of Parts, so a second build on the same Builder would
  // see them empty. args is copied so the host gets the arguments before Qt changed them.
  impl->host = std::make_shared<QtHost>(std::move(context), std::move(parts_->handler),
                                        std::move(parts_->services), parts_->args);
  impl->setup = std::move(parts_->setup);
  impl->on_exit = std::move(parts_->on_exit);
  *host_slot = impl->host;
  return Application(std::move(impl));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Application::~Application() = default;
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;

void Application::run() {
  Impl& impl = *impl_;
  // A zero timeout runs the lambda on the first turn of the loop, so windows and setup find the
  // loop running. Capturing impl by reference holds because run never returns while impl_ lives.
  QTimer::singleShot(0, impl.application.get(), [&impl] {
    auto fail = [](const std::string& text) {
      std::cerr << "Failed to setup app: " << text << "\n";
      std::cerr.flush();
      // exit(101) makes exec return 101, so the exit hook and shutdown still run before the
      // process ends with that code. The windows after a failed one are not created.
      QCoreApplication::exit(101);
    };
    for (const auto& config : impl.host->context().windows) {
      if (auto built = impl.host->build_webview_window(config); !built.ok()) {
        return fail(built.error());
      }
    }
    if (impl.setup) {
      if (auto setup = impl.setup(impl.host); !setup.ok()) {
        return fail("error encountered during setup hook: " + setup.error());
      }
    }
  });
  const auto signals = quit_on_signals();
  const int code = impl.application->exec();
  // The exit hook runs after the loop but before the host is shut down, so the host is still there
  // for it.
  if (impl.on_exit) impl.on_exit();
  impl.host->shut_down();
  end_process(code);
}

bool show_error_message(const std::string& caption, const std::string& text) {
  std::unique_ptr<QApplication> own;
  // This may run with no application object at all, for example before build. A temporary
  // application is then made and destroyed on return, and the statics keep argc and argv valid
  // while it lives.
  if (QApplication::instance() == nullptr) {
    if (!native::check_display().ok()) return false;
    static int argc = 1;
    static char name[] = "quarvelin";
    static char* argv[] = {name, nullptr};
    own = std::make_unique<QApplication>(argc, argv);
  }
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
  return true;
}

}  // namespace quarvelin::host::qt
