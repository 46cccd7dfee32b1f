// What the framework needs of the windowing system beyond Qt: one implementation per system
// (x11/, chosen by the build).
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "quarvelin/host/shortcut.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::host::qt::native {

// Whether the display Qt is about to use can be reached; the reason when it cannot. Called
// before the application object exists.
Result<void, std::string> check_display();

// The panel is small and mostly still: it is drawn in software and its two pages share one
// renderer process, which keeps the OpenGL stack (and, without a GPU, a software rasteriser)
// and a second renderer out of memory. Settings the environment already makes are kept.
// Called before the application object exists.
void prefer_light_rendering();

// Keeps the window out of the taskbar and the pager. Call each time it has been shown.
void keep_out_of_taskbar(QWidget& window);

// System-wide shortcuts. Used on the GUI thread only; handlers run there too, outside the
// system's event handling.
class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  virtual Result<void, std::string> register_shortcut(const Shortcut& shortcut,
                                                      ShortcutHandler handler) = 0;
  virtual Result<void, std::string> remove_all() = 0;
};

// Needs the application object.
Result<std::unique_ptr<ShortcutService>, std::string> make_shortcut_service();

}  // namespace quarvelin::host::qt::native
