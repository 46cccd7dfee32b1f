#include "shell/setup.hpp"

#include <algorithm>
#include <filesystem>

#include "commands/app_state.hpp"
#include "commands/hotkey.hpp"
#include "commands/panel.hpp"
#include "quarvelin/preferences/preferences.hpp"

namespace quarvelin::desktop {
namespace {

constexpr const char* kHiddenArgument = "--hidden";

// Callbacks the framework keeps hold the application weakly, so that they do not keep it
// alive by themselves.
template <class F>
auto weakly(const host::AppHandle& app, F body) {
  return [weak = std::weak_ptr<host::Host>(app), body](const auto&... args) {
    if (auto live = weak.lock()) body(*live, args...);
  };
}

}  // namespace

host::WindowConfig panel_window_config() {
  host::WindowConfig config;
  config.label = "panel";
  config.url = "index.html";
  config.title = "Quarvelin";
  config.width = kPanelWidth;
  config.height = 380;
  config.resizable = false;
  config.decorations = false;
  config.transparent = true;
  config.shadow = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  config.visible = false;
  config.center = true;
  return config;
}

Result<void, std::string> setup_app(const host::AppHandle& app) {
  // 1. Where the preferences live: the current folder when the data folder is unknown.
  const auto data_dir = app->app_data_dir();
  const std::filesystem::path prefs_path =
      (data_dir.ok() ? data_dir.value() : std::filesystem::path(".")) / "preferences.json";

  // 2. The preferences; the defaults on any failure, and the file is left as it is.
  auto read = prefs::load_preferences(prefs_path);
  const prefs::Preferences loaded = read.ok() ? read.value() : prefs::default_preferences();

  // 3. The application state the commands share.
  app->states().manage<AppState>(std::make_shared<AppState>(prefs_path, loaded));

  // 4. The hidden panel, loading its page from now on.
  if (!panel_window(*app)) {
    if (auto built = app->build_webview_window(panel_window_config()); !built.ok()) {
      return err(built.error());
    }
  }

  // 5. The hotkey; a failure only writes its line.
  apply_hotkey(app, loaded.hotkey);

  // 6. The tray menu.
  auto menu = app->create_menu({{"show", "Open panel"}, {"quit", "Quit"}});
  if (!menu.ok()) return err(menu.error());

  // 7. The tray icon, with the hotkey text as loaded.
  auto icon = app->default_window_icon();
  if (!icon) return err(std::string("missing app icon for tray"));
  host::TrayIconSettings tray;
  tray.icon = std::move(*icon);
  tray.menu = menu.value();
  tray.menu_on_left_click = false;
  tray.tooltip = "Quarvelin - " + loaded.hotkey;
  tray.on_menu =
      weakly(app, [](host::Host& live, const std::string& id) { handle_tray_menu(live, id); });
  tray.on_event = weakly(app, [](host::Host& live, const host::TrayIconEvent& event) {
    handle_tray_click(live, event);
  });
  auto built_tray = app->build_tray_icon(std::move(tray));
  if (!built_tray.ok()) return err(built_tray.error());
  app->states().manage<host::TrayIcon>(built_tray.value());

  // 8. The window "main" stays hidden.
  if (auto main_window = app->webview_window("main")) (void)main_window->hide();

  // 9. Unless started hidden, the panel opens once setup has returned.
  const auto args = app->args();
  if (std::find(args.begin(), args.end(), kHiddenArgument) == args.end()) {
    (void)app->run_on_main_thread(weakly(app, [](host::Host& live) { open_panel_at_start(live); }));
  }
  return {};
}

void handle_tray_menu(host::Host& app, const std::string& id) {
  if (id == "quit") {
    app.exit(0);
  } else if (id == "show") {
    (void)open_panel(app);
  }
}

void handle_tray_click(host::Host& app, const host::TrayIconEvent& event) {
  using Event = host::TrayIconEvent;
  if (event.kind == Event::Kind::click && event.button == Event::Button::left &&
      event.state == Event::ButtonState::up) {
    (void)open_panel(app);
  }
}

void handle_second_instance(host::Host& app, const std::vector<std::string>& /*args*/,
                            const std::string& /*cwd*/) {
  (void)open_panel(app);
}

void open_panel_at_start(host::Host& app) {
  (void)open_panel(app);
}

}  // namespace quarvelin::desktop
