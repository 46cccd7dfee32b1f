#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "native.hpp"

namespace quarvelin::host::qt::native {
namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

Result<void, std::string> check_display() {
  // Another platform plugin chosen on purpose (offscreen, wayland) reports for itself.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0' && std::string(platform) != "xcb") return {};
  const char* display = std::getenv("DISPLAY");
  const std::string name = display != nullptr ? display : "";
  if (name.empty()) return err(std::string("no display: DISPLAY is not set"));
  xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
  const int failure = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (failure != 0) {
    return err("cannot open the display \"" + name + "\" (X connection error " +
               std::to_string(failure) + ")");
  }
  return {};
}

void keep_out_of_taskbar(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
  std::vector<xcb_atom_t> atoms = {intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                   intern(connection, "_NET_WM_STATE_SKIP_PAGER")};
  // An unmapped window sets its own state; the window manager reads it when it is mapped.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  xcb_flush(connection);
}

}  // namespace quarvelin::host::qt::native
