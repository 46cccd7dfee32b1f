/*
 * Implements the host on Qt: each window is a web view whose page reaches the host through a
 * PageBridge, published on a web channel as "host", and all pages share one profile that serves
 * the application scheme and injects the startup scripts. Callers on any thread reach the GUI
 * thread through gui_, with call for a result and post for queued work; either failing is reported
 * as the event loop having ended. The windows map is guarded by a mutex for lookups from any
 * thread, while bridges, the profile and the shortcut service are touched on the GUI thread only.
 */
#include "qt_host.hpp"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cstdio>
#include <cstdlib>

#include "asset_scheme.hpp"
#include "quarvelin/platform/opener.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "tray.hpp"

namespace quarvelin::host::qt {
namespace {

constexpr const char* kEventLoopGone = "the application's event loop has ended";

// The web engine runs pages in helper processes; without the helper no page can show.
Result<void, std::string> check_web_engine() {
  // Worked out once per process: the helper path is QTWEBENGINEPROCESS_PATH when set, otherwise
  // Qt's library-executables folder, and the verdict is reused for every later window.
  static const std::optional<std::string> missing = []() -> std::optional<std::string> {
    const QByteArray given = qgetenv("QTWEBENGINEPROCESS_PATH");
    const QString helper = !given.isEmpty()
                               ? QString::fromLocal8Bit(given)
                               : QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                     QStringLiteral("/QtWebEngineProcess");
    if (QFileInfo(helper).isExecutable()) return std::nullopt;
    return "the web engine runtime is missing: " + helper.toStdString() + " was not found";
  }();
  if (missing) return err(*missing);
  return {};
}

QString page_url(const std::string& relative) {
  std::string path = relative;
  // Leading slashes are stripped so that "/index.html" and "index.html" both give the same URL
  // under the application scheme's root.
  while (!path.empty() && path.front() == '/')
    path.erase(path.begin());
  return QStringLiteral("%1://%2/").arg(QLatin1String(kAppScheme), QLatin1String(kAppHost)) +
         QString::fromStdString(path);
}

}  // namespace

QtHost::QtHost(ApplicationContext context, CommandHandler handler, Services services,
               std::vector<std::string> args)
    : gui_context_(new QObject),  // lives as long as the process, on the GUI thread
      gui_(gui_context_),
      context_(std::move(context)),
      handler_(std::move(handler)),
      services_(std::move(services)),
      args_(std::move(args)) {
  // A failure to make the shortcut service is not reported here; it is kept and returned as the
  // error of each later shortcut call.
  if (services_.global_shortcut) {
    auto service = native::make_shortcut_service();
    if (service.ok()) {
      shortcuts_ = std::move(service.value());
    } else {
      shortcut_failure_ = service.error();
    }
  }
}

QtHost::~QtHost() = default;

void QtHost::shut_down() {
  std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    // Swapped out first: deleting the views below fires their destroyed handlers, which take
    // windows_mutex_ to erase from the map; with the lock released and the map already empty they
    // have nothing to erase.
    windows.swap(windows_);
  }
  for (const auto& bridge : bridges_) {
    PageBridge* live = bridge.data();
    // Deleting the view deletes its child objects too, among them the page and, through it, the
    // bridge and channel parented to the page.
    if (live != nullptr && live->page() != nullptr) delete live->page()->parent();  // the view
  }
  bridges_.clear();
  shortcuts_.reset();
  // The profile goes last, after every page that used it.
  delete profile_.data();
}

Result<void, std::string> QtHost::emit(std::string_view event, std::string payload_json) {
  auto deliver = [this, name = std::string(event), payload = std::move(payload_json)] {
    const QString qname = QString::fromStdString(name);
    const QString qpayload = QString::fromStdString(payload);
    // Only bridges whose page listens to the event get it; a reload clears the listeners, so a
    // freshly loaded page gets nothing until it listens again.
    for (const auto& bridge : bridges_) {
      PageBridge* live = bridge.data();
      if (live != nullptr && live->listens_to(name)) Q_EMIT live->event(qname, qpayload);
    }
  };
  // On the GUI thread the pages have the event before whatever the caller does next, such as
  // showing a window; from elsewhere it waits for the GUI thread's next turn.
  if (GuiThread::is_current()) {
    deliver();
    return {};
  }
  if (!gui_.post(std::move(deliver))) return err(std::string(kEventLoopGone));
  return {};
}

std::shared_ptr<Window> QtHost::webview_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Result<std::shared_ptr<Window>, std::string> QtHost::build_webview_window(
    const WindowConfig& config) {
  auto built = gui_.call([&] { return create_window(config); });
  if (!built) return err(std::string(kEventLoopGone));
  return std::move(*built);
}

QWebEngineProfile* QtHost::profile() {
  if (profile_) return profile_;
  // The web engine starts with its first profile, so this waits for the first window.
  profile_ = new QWebEngineProfile(QString::fromStdString(context_.product_name), qApp);
  profile_->installUrlSchemeHandler(kAppScheme,
                                    new AssetSchemeHandler(context_.serve_asset, profile_));
  int index = 0;
  for (const auto& source : injected_scripts()) {
    QWebEngineScript script;
    // Named by position, quarvelin-host-0, quarvelin-host-1 and so on, and run in the main world
    // at document creation, before the page's own scripts.
    script.setName(QStringLiteral("quarvelin-host-%1").arg(index++));
    script.setSourceCode(QString::fromStdString(source));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    profile_->scripts()->insert(script);
  }
  return profile_;
}

Result<std::shared_ptr<Window>, std::string> QtHost::create_window(const WindowConfig& config) {
  if (webview_window(config.label)) {
    return err("a window labelled \"" + config.label + "\" already exists");
  }
  if (auto engine = check_web_engine(); !engine.ok()) return err(engine.error());

  auto* view = new WebView(config.label, config);
  configure_window(*view, config);
  if (context_.default_window_icon) view->setWindowIcon(icon_of(*context_.default_window_icon));

  auto* page = new AppPage(profile(), view);
  if (config.transparent) page->setBackgroundColor(Qt::transparent);
  // Weak pointers keep the page callbacks from holding the host alive; once it is gone,
  // invocations and closings are ignored.
  std::weak_ptr<QtHost> weak = weak_from_this();
  auto* bridge =
      new PageBridge(config.label, page,
                     [weak](PageBridge& from, int id, const QString& command, const QString& args) {
                       if (auto self = weak.lock()) self->handle_invoke(from, id, command, args);
                     });
  // The channel is parented to the page and publishes the bridge in the main world, the same world
  // the injected scripts run in.
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("host"), bridge);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  view->setPage(page);
  bridges_.emplace_back(bridge);

  auto window = std::make_shared<QtWindow>(gui_, config.label, view);
  {
    std::lock_guard lock(windows_mutex_);
    windows_[config.label] = window;
  }
  // A window the system closes is gone for good: lookups find nothing from then on.
  QObject::connect(view, &QObject::destroyed, gui_context_, [weak, label = config.label] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->windows_mutex_);
    self->windows_.erase(label);
  });

  page->load(QUrl(page_url(config.url)));
  if (config.visible) view->show_window();
  return std::shared_ptr<Window>(window);
}

Result<void, std::string> QtHost::remove_all_shortcuts() {
  auto removed = gui_.call([this]() -> Result<void, std::string> {
    // Inside the GUI-thread call because shortcuts_ is touched only there; when it is missing, the
    // stored creation failure is the error.
    if (!shortcuts_) return err(shortcut_failure_.value_or("no global shortcut service"));
    return shortcuts_->remove_all();
  });
  if (!removed) return err(std::string(kEventLoopGone));
  return std::move(*removed);
}

Result<void, std::string> QtHost::register_shortcut(const Shortcut& shortcut,
                                                    ShortcutHandler handler) {
  auto registered = gui_.call([&]() -> Result<void, std::string> {
    if (!shortcuts_) return err(shortcut_failure_.value_or("no global shortcut service"));
    return shortcuts_->register_shortcut(shortcut, std::move(handler));
  });
  if (!registered) return err(std::string(kEventLoopGone));
  return std::move(*registered);
}

Result<void, std::string> QtHost::open_path(const std::filesystem::path& path) {
  if (!services_.opener) return err(std::string("no opener service"));
  auto opened = platform::open_with_system_handler(path);
  if (!opened.ok()) return err(opened.error().text());
  return {};
}

void QtHost::spawn_task(std::function<void()> task) {
  (void)tasks_.spawn(std::move(task));
}

Result<std::shared_ptr<Menu>, std::string> QtHost::create_menu(const std::vector<MenuItem>& items) {
  auto menu = gui_.call([&] { return std::shared_ptr<Menu>(std::make_shared<QtMenu>(items)); });
  if (!menu) return err(std::string(kEventLoopGone));
  return std::move(*menu);
}

Result<std::shared_ptr<TrayIcon>, std::string> QtHost::build_tray_icon(TrayIconSettings settings) {
  // Tightly packed RGBA is required, computed in size_t: a 16×16 icon needs exactly 16·16·4 = 1024
  // bytes, and any other size is refused.
  if (settings.icon.rgba.size() !=
      static_cast<std::size_t>(settings.icon.width) * settings.icon.height * 4) {
    return err(std::string("the tray icon's image is not whole"));
  }
  // Only a QtMenu is accepted, and this is checked before the GUI thread is involved.
  if (settings.menu && !dynamic_cast<QtMenu*>(settings.menu.get())) {
    return err(std::string("the tray menu was not made by this framework"));
  }
  auto icon = gui_.call(
      [&] { return std::shared_ptr<TrayIcon>(std::make_shared<QtTrayIcon>(std::move(settings))); });
  if (!icon) return err(std::string(kEventLoopGone));
  return std::move(*icon);
}

std::optional<Image> QtHost::default_window_icon() const {
  return context_.default_window_icon;
}

Result<std::filesystem::path, std::string> QtHost::app_data_dir() const {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return err(std::string("the roaming application-data folder cannot be resolved"));
  return *roaming / platform::path_from_utf8(context_.identifier);
}

Result<void, std::string> QtHost::run_on_main_thread(std::function<void()> work) {
  if (!gui_.post(std::move(work))) return err(std::string(kEventLoopGone));
  return {};
}

void QtHost::exit(int code) {
  // Normally the loop ends with this code; if posting fails, all output streams are flushed and
  // the process ends at once, without destructors or atexit handlers.
  if (gui_.post([code] { QCoreApplication::exit(code); })) return;
  // The loop cannot take the request: end at once.
  std::fflush(nullptr);
  std::_Exit(code);
}

std::vector<std::string> injected_scripts() {
  std::vector<std::string> scripts;
  for (const char* name : {":/qtwebchannel/qwebchannel.js", ":/quarvelin/page-guard.js"}) {
    QFile file(QString::fromLatin1(name));
    // A resource that cannot be opened is skipped, so fewer than two scripts may come back; the
    // web-channel client keeps its place first.
    if (file.open(QIODevice::ReadOnly)) scripts.push_back(file.readAll().toStdString());
  }
  return scripts;
}

}  // namespace quarvelin::host::qt
