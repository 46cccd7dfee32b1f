// The panel window: its lookup, showing it, the openings that announce it to the pages, and
// its sizing to the height a view asks for.
#pragma once

#include <memory>
#include <string>

#include "quarvelin/host/host.hpp"

namespace quarvelin::desktop {

// Logical pixels.
inline constexpr double kPanelWidth = 420.0;
inline constexpr double kPanelMinHeight = 340.0;

// The web-view window labelled "panel", or null.
std::shared_ptr<host::Window> panel_window(host::Host& app);

// Shows, then focuses the panel; success when there is none. The error is the window's text.
Result<void, std::string> show_panel_window(host::Host& app);

// Sends "panel://open" with an empty list, then shows the panel.
Result<void, std::string> open_panel(host::Host& app);

// Sends "panel://open" with the current Explorer selection (an empty list when it cannot be
// read), then shows the panel. Blocks while the selection is read.
Result<void, std::string> open_panel_with_selection(host::Host& app);

// Sizes the panel to the wanted height, kept between 340 and the monitor's height less 80,
// and moves it up when its bottom would come closer than 8 to the monitor's bottom. Window
// errors take fixed replacement values or are ignored.
void set_panel_height(host::Host& app, double height);
void size_panel(host::Window& panel, double height);

}  // namespace quarvelin::desktop
