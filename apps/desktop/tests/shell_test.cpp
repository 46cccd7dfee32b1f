/*
 * Runs setup_app against a fake host and checks what one start leaves behind: the application
 * state with preferences, the hidden panel window, the registered hotkey, the tray menu and icon,
 * and a queued first opening of the panel. Started prepares a host with a temporary data folder,
 * program arguments and a visible main window. run() captures standard error while setup_app
 * works. Further tests drive the tray and second-start handlers that setup installs, and the text
 * chosen for a startup error.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "shell/setup.hpp"
#include "shell/startup_text.hpp"
#include "support.hpp"

namespace quarvelin::desktop::testing {
namespace {

using host::TrayIconEvent;
using host::testing::FakeHost;
using host::testing::FakeWindow;
using host::testing::RecordedEvent;

// Captures what is written to standard error while it lives.
class CapturedErrors {
 public:
  // text_ is declared before old_, so it exists when the initializer hands its buffer to
  // std::cerr. The previous buffer is kept and put back by the destructor.
  CapturedErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedErrors() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

struct Started {
  // The main window is shown first so the tests can see setup hide it.
  explicit Started(std::vector<std::string> args = {"/opt/quarvelin/quarvelin"}) {
    host->set_app_data_dir(folder.path());
    host->set_args(std::move(args));
    main_window = host->add_window("main");
    (void)main_window->show();
  }
  // Errors are captured only around setup_app, and the text is kept for comparison after the
  // capture ends.
  Result<void, std::string> run() {
    CapturedErrors errors;
    auto outcome = setup_app(host);
    stderr_text = errors.text();
    return outcome;
  }
  std::shared_ptr<AppState> state() const { return host->states().get<AppState>(); }

  TempFolder folder;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeWindow> main_window;
  std::string stderr_text;
};

TEST(SetupApp, SettlesEverythingInOnePass) {
  Started setup;
  ASSERT_TRUE(setup.run().ok());

  auto state = setup.state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->prefs_path, setup.folder / "preferences.json");
  EXPECT_EQ(**state->prefs.lock(), prefs::default_preferences());
  EXPECT_EQ(state->inspect_pass->load(), 0u);
  // The defaults are used without writing a preferences file.
  EXPECT_FALSE(std::filesystem::exists(setup.folder / "preferences.json"));

  ASSERT_EQ(setup.host->built_windows().size(), 1u);
  const auto panel = setup.host->built_windows()[0];
  // The single built window is the panel config: 420 by 380, transparent, on top, centred, off the
  // taskbar, and built hidden without frame, resizing or shadow.
  EXPECT_EQ(panel, panel_window_config());
  EXPECT_EQ(panel.label, "panel");
  EXPECT_EQ(panel.width, 420);
  EXPECT_EQ(panel.height, 380);
  EXPECT_TRUE(panel.transparent && panel.always_on_top && panel.skip_taskbar && panel.center);
  EXPECT_FALSE(panel.visible || panel.decorations || panel.resizable || panel.shadow);

  EXPECT_EQ(setup.host->shortcut_calls(),
            (std::vector<std::string>{"remove_all", "register Alt+KeyE"}));
  EXPECT_EQ(setup.stderr_text, "");

  ASSERT_EQ(setup.host->menus().size(), 1u);
  EXPECT_EQ(setup.host->menus()[0]->items(),
            (std::vector<host::MenuItem>{{"show", "Open panel"}, {"quit", "Quit"}}));
  ASSERT_EQ(setup.host->tray_icons().size(), 1u);
  const auto& tray = setup.host->tray_icons()[0]->settings;
  EXPECT_EQ(tray.tooltip, "Quarvelin - Alt+E");
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_EQ(tray.menu, setup.host->menus()[0]);
  EXPECT_EQ(tray.icon, setup.host->default_window_icon());
  EXPECT_EQ(setup.host->states().get<host::TrayIcon>(), setup.host->tray_icons()[0]);

  // Setup hides the main window and emits nothing by itself.
  EXPECT_FALSE(setup.main_window->visible());
  EXPECT_TRUE(setup.host->events().empty());

  // The first opening waits for a later turn of the loop.
  ASSERT_EQ(setup.host->queued(), 1u);
  // Running the queued task announces an empty list, then shows and focuses the panel.
  setup.host->run_queued();
  EXPECT_EQ(setup.host->events(), (std::vector<RecordedEvent>{{"panel://open", "[]"}}));
  auto panel_window = std::dynamic_pointer_cast<FakeWindow>(setup.host->webview_window("panel"));
  ASSERT_TRUE(panel_window);
  EXPECT_EQ(panel_window->calls(), (std::vector<std::string>{"show", "set_focus"}));
}

// Only an argument exactly equal to --hidden skips the queued opening. A different case, an
// attached value, a trailing space or a single dash all still open.
TEST(SetupApp, OnlyAnExactHiddenArgumentSkipsTheFirstOpening) {
  const struct {
    std::vector<std::string> args;
    bool opens;
  } cases[] = {
      {{"quarvelin", "--hidden"}, false}, {{"--hidden"}, false},  // the program path itself counts
      {{"quarvelin", "--Hidden"}, true},  {{"quarvelin", "--hidden=1"}, true},
      {{"quarvelin", "--hidden "}, true}, {{"quarvelin", "-hidden"}, true},
  };
  for (const auto& c : cases) {
    Started setup(c.args);
    ASSERT_TRUE(setup.run().ok());
    EXPECT_EQ(setup.host->queued(), c.opens ? 1u : 0u) << c.args.back();
  }
}

// Writes default preferences with only the hotkey changed, in the file format that setup reads.
std::string prefs_with_hotkey(std::string hotkey) {
  auto stored = prefs::default_preferences();
  stored.hotkey = std::move(hotkey);
  return prefs::preferences_file_text(stored);
}

// An unparsable file falls back to the defaults. An unparsable hotkey registers Alt+E while the
// tooltip shows the stored text.
TEST(SetupApp, StoredPreferencesAndTheirFailures) {
  const struct {
    const char* what;
    std::optional<std::string> file;
    std::string tooltip;
    std::string registered;
  } cases[] = {
      {"invalid JSON gives the defaults", "{ not json", "Quarvelin - Alt+E", "register Alt+KeyE"},
      {"a readable hotkey", prefs_with_hotkey("Ctrl+Shift+F5"), "Quarvelin - Ctrl+Shift+F5",
       "register Control+Shift+F5"},
      {"an unreadable hotkey registers the fall-back but shows the text",
       prefs_with_hotkey("Ctrl+Esc"), "Quarvelin - Ctrl+Esc", "register Alt+KeyE"},
  };
  for (const auto& c : cases) {
    Started setup;
    if (c.file) write_file(setup.folder / "preferences.json", *c.file);
    ASSERT_TRUE(setup.run().ok()) << c.what;
    EXPECT_EQ(setup.host->tray_icons()[0]->settings.tooltip, c.tooltip) << c.what;
    EXPECT_EQ(setup.host->shortcut_calls().back(), c.registered) << c.what;
    // Setup leaves a stored file exactly as it was, even when it could not be read.
    if (c.file) {
      EXPECT_EQ(read_file(setup.folder / "preferences.json"), *c.file) << c.what;
    }
  }
}

// When the host cannot give a data folder, preferences are looked for relative to the current
// folder.
TEST(SetupApp, UnknownDataFolderMeansTheCurrentFolder) {
  Started setup;
  setup.host->set_app_data_dir(err(std::string("no roaming folder")));
  ASSERT_TRUE(setup.run().ok());
  EXPECT_EQ(setup.state()->prefs_path, std::filesystem::path(".") / "preferences.json");
}

// A hotkey that cannot be registered does not end the start. One line goes to standard error, and
// the tray and first opening still follow.
TEST(SetupApp, AHotkeyThatCannotBeRegisteredOnlyWritesItsLine) {
  Started setup;
  setup.host->fail_register("the combination is taken");
  ASSERT_TRUE(setup.run().ok());
  EXPECT_EQ(setup.stderr_text,
            "Quarvelin: hotkey register failed (Alt+E): the combination is taken\n");
  EXPECT_EQ(setup.host->tray_icons().size(), 1u);
  EXPECT_EQ(setup.host->queued(), 1u);
}

// Each of these failures ends setup with the host's text, or with a fixed text for the missing
// icon. In each case no tray icon is made and no opening is queued.
TEST(SetupApp, FailuresThatEndTheStart) {
  const struct {
    const char* what;
    std::function<void(FakeHost&)> arrange;
    std::string error;
  } cases[] = {
      {"panel window", [](FakeHost& h) { h.fail_build_window("no web view"); }, "no web view"},
      {"menu", [](FakeHost& h) { h.fail_create_menu("no menu"); }, "no menu"},
      {"icon", [](FakeHost& h) { h.set_default_window_icon(std::nullopt); },
       "missing app icon for tray"},
      {"tray", [](FakeHost& h) { h.fail_build_tray_icon("no tray"); }, "no tray"},
  };
  for (const auto& c : cases) {
    Started setup;
    c.arrange(*setup.host);
    auto outcome = setup.run();
    ASSERT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_TRUE(setup.host->tray_icons().empty()) << c.what;
    EXPECT_EQ(setup.host->queued(), 0u) << c.what;
  }
}

// A panel window already present is used instead of a new one, and a failure to queue the first
// opening does not fail setup.
TEST(SetupApp, AnExistingPanelIsKeptAndAFailedQueueIsIgnored) {
  Started setup;
  setup.host->add_window("panel");
  setup.host->fail_queue(true);
  ASSERT_TRUE(setup.run().ok());
  EXPECT_TRUE(setup.host->built_windows().empty());
}

// Menu ids match exactly, so Show and quit with a trailing space do nothing and record no exit.
TEST(TrayAndSecondStart, OpenThePanelOrQuit) {
  Started setup;
  ASSERT_TRUE(setup.run().ok());
  const auto tray = setup.host->tray_icons()[0]->settings;
  auto opened = [&] { return setup.host->events_named("panel://open").size(); };

  tray.on_menu("show");
  EXPECT_EQ(opened(), 1u);
  tray.on_menu("Show");
  tray.on_menu("quit ");
  EXPECT_EQ(opened(), 1u);
  EXPECT_TRUE(setup.host->exit_codes().empty());

  using K = TrayIconEvent::Kind;
  using B = TrayIconEvent::Button;
  using S = TrayIconEvent::ButtonState;
  // Only a left click released opens the panel. Other buttons, a press, a double click and pointer
  // movement do nothing.
  const struct {
    TrayIconEvent event;
    bool opens;
  } clicks[] = {
      {{K::click, B::left, S::up}, true},
      {{K::click, B::left, S::down}, false},
      {{K::click, B::right, S::up}, false},
      {{K::click, B::middle, S::up}, false},
      {{K::double_click, B::left, S::up}, false},
      {{K::enter}, false},
      {{K::move}, false},
      {{K::leave}, false},
  };
  for (const auto& c : clicks) {
    const auto before = opened();
    tray.on_event(c.event);
    EXPECT_EQ(opened(), before + (c.opens ? 1 : 0));
  }

  const auto before = opened();
  // A second start opens the panel even when it passes --hidden.
  handle_second_instance(*setup.host, {"quarvelin", "--hidden"}, "/tmp");
  EXPECT_EQ(opened(), before + 1);

  // Once the system has closed the panel, openings still announce and report success.
  setup.host->close_window("panel");
  tray.on_menu("show");
  EXPECT_EQ(opened(), before + 2);

  // Quit asks the host to exit with code 0.
  tray.on_menu("quit");
  EXPECT_EQ(setup.host->exit_codes(), std::vector<int>{0});
}

// A message gets the runtime text if it contains webview or edge in ASCII letters of any case, or
// the given error code in either hex case. So knowledge matches through its edge. Either text is
// followed by the message itself.
TEST(StartupErrorText, ChoosesTheRuntimeTextBySubstring) {
  const std::string runtime =
      "Quarvelin could not start because Microsoft Edge WebView2 is missing.\n\n"
      "Install the free \"Evergreen Standalone Installer\" from\n"
      "https://developer.microsoft.com/microsoft-edge/webview2/\n"
      "then start Quarvelin again.\n\nTechnical detail: ";
  const std::string generic = "Quarvelin could not start.\n\nTechnical detail: ";
  const struct {
    std::string message;
    bool runtime;
  } cases[] = {
      {"WebView2 failed", true},
      {"WEBVIEW", true},
      {"the EdGe runtime", true},
      {"no knowledge of it", true},
      {"class not registered (0x80040154)", true},
      {"HRESULT 0X80040154", true},
      {"WEBV\xC4\xB0"
       "EW",
       false},  // a capital outside A-Z does not fold
      {"", false},
      {"display unavailable", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startup_error_text(c.message), (c.runtime ? runtime : generic) + c.message)
        << c.message;
  }
}

}  // namespace
}  // namespace quarvelin::desktop::testing
