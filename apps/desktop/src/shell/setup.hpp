// What the program settles once the event loop is ready: the preferences, the application
// state, the hidden panel window, the hotkey, the tray, and the first opening of the panel.
#pragma once

#include <string>

#include "quarvelin/host/host.hpp"
#include "quarvelin/host/tray.hpp"
#include "quarvelin/host/window_config.hpp"

namespace quarvelin::desktop {

// The panel: 420 x 380, no frame, transparent, always on top, not in the taskbar, hidden and
// centred when created.
host::WindowConfig panel_window_config();

// The setup hook. Fails with a display text when the panel window, the tray menu or the tray
// icon cannot be built, or when there is no default window icon.
Result<void, std::string> setup_app(const host::AppHandle& app);

// Tray callbacks: "show" opens the panel, "quit" ends the program with exit code 0; a left
// click released over the icon opens the panel.
void handle_tray_menu(host::Host& app, const std::string& id);
void handle_tray_click(host::Host& app, const host::TrayIconEvent& event);

// A second start of the program opens the running instance's panel.
void handle_second_instance(host::Host& app, const std::vector<std::string>& args,
                            const std::string& cwd);

// The first opening at a start without "--hidden".
void open_panel_at_start(host::Host& app);

}  // namespace quarvelin::desktop
