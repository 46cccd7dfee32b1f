/*
 * Native X11 helpers for the Qt host. check_display tests whether an X display can be opened
 * before Qt starts, unless another Qt platform plugin was chosen. prefer_light_rendering fills in
 * rendering environment variables the user left unset. keep_out_of_taskbar adds the skip-taskbar
 * and skip-pager states to a window, both as a property and as a request to the window manager.
 */
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "native.hpp"

namespace quarvelin::host::qt::native {
namespace {

// Passing 0 for only_if_exists makes the server create the atom when it is new; a failed reply
// gives XCB_ATOM_NONE.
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
  // An unset or empty QT_QPA_PLATFORM, or the value "xcb", falls through to the X connection
  // check.
  if (platform != nullptr && *platform != '\0' && std::string(platform) != "xcb") return {};
  const char* display = std::getenv("DISPLAY");
  const std::string name = display != nullptr ? display : "";
  if (name.empty()) return err(std::string("no display: DISPLAY is not set"));
  // xcb_connect returns a connection object even on failure, so the error is read from it; the
  // connection is closed in both cases because it is only opened as a probe.
  xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
  const int failure = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (failure != 0) {
    return err("cannot open the display \"" + name + "\" (X connection error " +
               std::to_string(failure) + ")");
  }
  return {};
}

// Each setting is written only when the user has not set it. With an empty
// QTWEBENGINE_CHROMIUM_FLAGS, trimming turns " --renderer-process-limit=1" into
// "--renderer-process-limit=1".
void prefer_light_rendering() {
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--renderer-process-limit")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --renderer-process-limit=1").trimmed());
  }
}

void keep_out_of_taskbar(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // On a platform other than X11 the window is left as it is.
  if (x11 == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Atoms live as long as the display: asked for once, not at every show.
  static const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
  static const xcb_atom_t skip_taskbar = intern(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  static const xcb_atom_t skip_pager = intern(connection, "_NET_WM_STATE_SKIP_PAGER");

  // The toolkit writes the window's state when it maps the window; add ours after it, unless
  // it is there already.
  auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
  // The length argument counts 32-bit units, so at most 64 atoms are read. When the read fails,
  // the atoms are appended without the presence check.
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, and each atom takes 4 bytes.
    const int count = xcb_get_property_value_length(reply) / 4;
    const bool present = std::find(atoms, atoms + count, skip_taskbar) != atoms + count;
    std::free(reply);
    if (present) return;
  }
  const xcb_atom_t added[] = {skip_taskbar, skip_pager};
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 2, added);

  // A window manager owns the state of a mapped window and takes changes as requests.
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = state;
  // In the window-manager state protocol, 1 in the first field means add, and 1 in the fourth
  // marks a request from a normal application.
  request.data.data32[0] = 1;  // add
  request.data.data32[1] = skip_taskbar;
  request.data.data32[2] = skip_pager;
  request.data.data32[3] = 1;  // from an application
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // The window manager receives state requests through events sent to the root window with the
  // substructure masks.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(connection);
}

}  // namespace quarvelin::host::qt::native
