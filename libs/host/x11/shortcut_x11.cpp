// Global shortcuts on X11: a passive key grab on the root window for the combination with
// every variant of the lock keys (Caps Lock, Num Lock), and a native event filter that sees
// the grabbed presses and releases.
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <vector>

#include "native.hpp"

namespace quarvelin::host::qt::native {
namespace {

// Works from the order of KeyCode: digits, then letters, then F1 to F12, with any later key mapped
// to space. For example, KeyC is two past KeyA and so becomes XK_a + 2, which is XK_c.
xcb_keysym_t keysym_of(KeyCode key) {
  const auto index = static_cast<int>(key);
  if (key <= KeyCode::Digit9) return XK_0 + index;
  if (key <= KeyCode::KeyZ) return XK_a + (index - static_cast<int>(KeyCode::KeyA));
  if (key <= KeyCode::F12) return XK_F1 + (index - static_cast<int>(KeyCode::F1));
  return XK_space;
}

// Alt maps to Mod1 and Super to Mod4; for example, Alt+Shift gives Mod1|Shift.
std::uint16_t modifier_mask(const Modifiers& modifiers) {
  std::uint16_t mask = 0;
  if (modifiers.alt) mask |= XCB_MOD_MASK_1;
  if (modifiers.control) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers.shift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers.super) mask |= XCB_MOD_MASK_4;
  return mask;
}

// XCB_ACCESS is the BadAccess error the server returns when another client already holds the grab.
std::string x_error_text(const xcb_generic_error_t& error) {
  if (error.error_code == XCB_ACCESS) {
    return "the key combination is already grabbed by another program (X error BadAccess)";
  }
  return "the key grab failed (X error " + std::to_string(error.error_code) + ")";
}

class X11ShortcutService final : public ShortcutService, public QAbstractNativeEventFilter {
 public:
  // Installing the filter needs a QCoreApplication to exist already; the key symbol table is freed
  // in the destructor.
  X11ShortcutService(xcb_connection_t* connection, xcb_window_t root)
      : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  // The filter is removed only while the application still exists, and then every grab is
  // released.
  ~X11ShortcutService() override {
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    (void)remove_all();
    xcb_key_symbols_free(symbols_);
  }

  Result<void, std::string> register_shortcut(const Shortcut& shortcut,
                                              ShortcutHandler handler) override {
    const xcb_keycode_t keycode = keycode_of(keysym_of(shortcut.key));
    // A key code of 0 means no key on the current keyboard produces the key symbol.
    if (keycode == 0) return err(std::string("the key has no key code on this keyboard"));
    Grab grab{shortcut, std::move(handler), keycode, modifier_mask(shortcut.modifiers)};

    std::vector<xcb_void_cookie_t> cookies;
    // X matches grab modifiers exactly, so the combination is grabbed four times, once for each
    // state of Caps Lock and Num Lock. Checked requests let each error be read below.
    for (std::uint16_t locks : lock_variants()) {
      // Not owner events: even over the program's own windows the press reaches the root.
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, grab.modifiers | locks, keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::optional<std::string> failure;
    // Every cookie is checked so that each error reply is freed; only the first error's text is
    // reported.
    for (auto cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        if (!failure) failure = x_error_text(*error);
        std::free(error);
      }
    }
    if (failure) {
      // Only the clashing variants failed; the others must not stay grabbed.
      ungrab(grab);
      return err(*failure);
    }
    grabs_.push_back(std::move(grab));
    return {};
  }

  // Always succeeds, and leaves no grab recorded.
  Result<void, std::string> remove_all() override {
    for (const auto& grab : grabs_)
      ungrab(grab);
    grabs_.clear();
    return {};
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, so it is masked off before the type is
    // compared.
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Only events on the root window come from these grabs.
    if (key->event != root_) return false;
    for (auto& grab : grabs_) {
      if (key->detail != grab.keycode) continue;
      if (kind == XCB_KEY_PRESS) {
        // Only the keyboard modifiers count; a held mouse button or a lock key does not.
        if ((key->state & 0xff & ~lock_mask()) != grab.modifiers) continue;
        // The keyboard's auto-repeat sends a release and a press with one time stamp.
        if (grab.down || key->time == grab.released_at) {
          grab.down = true;
          return true;
        }
        grab.down = true;
        deliver(grab, ShortcutState::pressed);
      } else {
        // The modifiers may already be up when the key is let go.
        if (!grab.down) continue;
        grab.down = false;
        grab.released_at = key->time;
        deliver(grab, ShortcutState::released);
      }
      // Returning true stops Qt from handling an event this service has consumed.
      return true;
    }
    return false;
  }

 private:
  struct Grab {
    Shortcut shortcut;
    ShortcutHandler handler;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    bool down = false;
    xcb_timestamp_t released_at = 0;
  };

  // Only the first key code for the symbol is used; the list from the library is freed here.
  xcb_keycode_t keycode_of(xcb_keysym_t keysym) const {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr) return 0;
    const xcb_keycode_t code = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
    std::free(codes);
    return code;
  }

  // The modifier bit that Num Lock sets on this keyboard (Mod2 on most).
  std::uint16_t num_lock_mask() const {
    // Without a Num Lock key the mask is 0, so the lock variants cover Caps Lock alone.
    const xcb_keycode_t num_lock = keycode_of(XK_Num_Lock);
    if (num_lock == 0) return 0;
    auto cookie = xcb_get_modifier_mapping(connection_);
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection_, cookie, nullptr);
    if (reply == nullptr) return 0;
    std::uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int per_modifier = reply->keycodes_per_modifier;
    // The mapping has eight rows: Shift, Lock, Control, then Mod1 to Mod5. The row index gives the
    // bit; for example, Num Lock in row 4 gives 1 << 4, which is Mod2.
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
      for (int i = 0; i < per_modifier; ++i) {
        if (codes[modifier * per_modifier + i] == num_lock) {
          mask = static_cast<std::uint16_t>(1u << modifier);
          break;
        }
      }
    }
    std::free(reply);
    return mask;
  }

  // Uses the Num Lock mask cached by the latest call of lock_variants.
  std::uint16_t lock_mask() const { return XCB_MOD_MASK_LOCK | num_lock_mask_; }

  // The Num Lock mask is looked up again at each registration and cached for lock_mask and ungrab.
  std::array<std::uint16_t, 4> lock_variants() {
    num_lock_mask_ = num_lock_mask();
    const std::uint16_t caps = XCB_MOD_MASK_LOCK;
    return {0, caps, num_lock_mask_, static_cast<std::uint16_t>(caps | num_lock_mask_)};
  }

  // Releases the same four lock variants, built from num_lock_mask_ as it currently stands.
  void ungrab(const Grab& grab) {
    const std::uint16_t caps = XCB_MOD_MASK_LOCK;
    for (std::uint16_t locks : {std::uint16_t{0}, caps, num_lock_mask_,
                                static_cast<std::uint16_t>(caps | num_lock_mask_)}) {
      xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | locks);
    }
    // Ungrab requests are unchecked and buffered, so the flush sends them at once.
    xcb_flush(connection_);
  }

  // The handler runs in a later turn of the event loop, not inside the event filter.
  static void deliver(const Grab& grab, ShortcutState state) {
    // The handler and shortcut are copied into the lambda, so it does not depend on the grab still
    // being in grabs_. Using the application as the context object means the call is dropped once
    // the application is gone.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [handler = grab.handler, shortcut = grab.shortcut, state] {
                         if (handler) handler(shortcut, state);
                       });
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_key_symbols_t* symbols_;
  // Mod2 is the mask used until the first registration looks up the real one.
  std::uint16_t num_lock_mask_ = XCB_MOD_MASK_2;
  std::vector<Grab> grabs_;
};

}  // namespace

// Needs a Qt application running on X11. Grabs are made on the root window of the first screen.
Result<std::unique_ptr<ShortcutService>, std::string> make_shortcut_service() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) {
    return err(std::string("global shortcuts need an X11 display"));
  }
  xcb_connection_t* connection = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (screens.rem == 0) return err(std::string("the X display has no screen"));
  return std::unique_ptr<ShortcutService>(
      std::make_unique<X11ShortcutService>(connection, screens.data->root));
}

}  // namespace quarvelin::host::qt::native
