/*
 * Turns mouse activity on tray icons into TrayIconEvent reports, and builds Qt menus from menu
 * items. One TrayEvents object watches the tray window's mouse events for all icons. Each
 * QtTrayIcon also listens to its own QSystemTrayIcon::activated signal, but reports from it only
 * until window events have been seen. Every report is queued for a later turn of the event loop
 * and then goes to each registered icon. The icon may pop up its menu before it hands the event to
 * its settings' handler.
 */
#include "tray.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace quarvelin::host::qt {
namespace {

// On X11 the icon is a small window embedded in the tray; its mouse events carry what a
// click is made of (press, release, double click, enter, move, leave), while
// QSystemTrayIcon::activated only tells of the press. An application-wide filter watches that
// window and reports each of them; where the icon is drawn by another service (a D-Bus
// status notifier), activated is all there is and is reported as a released click.
class TrayEvents : public QObject {
 public:
  // Made on the first call, which needs the application object to exist already.
  static TrayEvents& instance() {
    static auto* events = new TrayEvents;  // lives as long as the application
    return *events;
  }
  void add(QtTrayIcon* icon) { icons_.push_back(icon); }
  void remove(QtTrayIcon* icon) {
    icons_.erase(std::remove(icons_.begin(), icons_.end(), icon), icons_.end());
  }
  bool sees_window_events() const { return window_events_; }

  void report(const TrayIconEvent& event) {
    for (QtTrayIcon* icon : icons_)
      icon->report(event);
  }

 protected:
  // Every path returns false, so the tray window still handles each event itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Enter:
      case QEvent::MouseMove:
      case QEvent::Leave:
        break;
      default:
        return false;
    }
    // The filter sits on the application and sees every object's events; only the tray window's
    // class passes this check.
    if (std::strcmp(watched->metaObject()->className(), "QSystemTrayIconSys") != 0) return false;
    using Kind = TrayIconEvent::Kind;
    using State = TrayIconEvent::ButtonState;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        report_mouse(Kind::click, State::down, *static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonRelease:
        report_mouse(Kind::click, State::up, *static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonDblClick:
        report_mouse(Kind::double_click, State::down, *static_cast<QMouseEvent*>(event));
        break;
      case QEvent::Enter:
        later({Kind::enter});
        break;
      case QEvent::MouseMove:
        later({Kind::move});
        break;
      case QEvent::Leave:
        later({Kind::leave});
        break;
      default:
        break;
    }
    return false;
  }

 private:
  TrayEvents() { QCoreApplication::instance()->installEventFilter(this); }

  void report_mouse(TrayIconEvent::Kind kind, TrayIconEvent::ButtonState state,
                    const QMouseEvent& mouse) {
    // Set by the first press, release or double click from the tray window, and never cleared;
    // enter, move and leave do not set it. From then on the activated handler in QtTrayIcon stays
    // silent, so one click is not reported twice.
    window_events_ = true;
    TrayIconEvent event{kind, TrayIconEvent::Button::left, state};
    // Any button other than right or middle is reported as left.
    if (mouse.button() == Qt::RightButton) event.button = TrayIconEvent::Button::right;
    if (mouse.button() == Qt::MiddleButton) event.button = TrayIconEvent::Button::middle;
    later(event);
  }

  // Handlers run after the tray service has handled the event itself.
  void later(const TrayIconEvent& event) {
    // The event is copied into the timer's call, which is tied to this object and runs at zero
    // delay in a later turn of the loop.
    QTimer::singleShot(0, this, [this, event] { report(event); });
  }

  std::vector<QtTrayIcon*> icons_;
  bool window_events_ = false;
};

}  // namespace

QIcon icon_of(const Image& image) {
  // Wraps the pixels without copying them, four bytes per pixel in each row: a 16 x 16 image reads
  // 1024 bytes from rgba.
  const QImage rgba(image.rgba.data(), static_cast<int>(image.width),
                    static_cast<int>(image.height), static_cast<qsizetype>(image.width) * 4,
                    QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(rgba.copy()));  // the copy owns its pixels
}

// Each action passes its own item's id. The menu is the connection's context, so the connection
// ends when the menu goes.
QtMenu::QtMenu(const std::vector<MenuItem>& items) : items_(items), menu_(new QMenu) {
  for (const auto& item : items_) {
    QAction* action = menu_->addAction(QString::fromStdString(item.text));
    QObject::connect(action, &QAction::triggered, menu_.data(), [this, id = item.id] {
      if (choose_) choose_(id);
    });
  }
}

QtMenu::~QtMenu() {
  if (menu_) menu_->deleteLater();
}

QtTrayIcon::QtTrayIcon(TrayIconSettings settings)
    : settings_(std::move(settings)), icon_(new QSystemTrayIcon(icon_of(settings_.icon))) {
  // Only a QtMenu is attached; any other Menu type leaves the icon with no context menu and no
  // choices reported.
  auto* menu = dynamic_cast<QtMenu*>(settings_.menu.get());
  if (menu != nullptr) {
    icon_->setContextMenu(menu->menu());
    // on_menu is copied now, and a missing handler is skipped at each choice.
    menu->on_choose([handler = settings_.on_menu](const std::string& id) {
      if (handler) handler(id);
    });
  }
  icon_->setToolTip(QString::fromStdString(settings_.tooltip));
  QObject::connect(icon_.data(), &QSystemTrayIcon::activated, icon_.data(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (TrayEvents::instance().sees_window_events()) return;
                     using Kind = TrayIconEvent::Kind;
                     using Button = TrayIconEvent::Button;
                     switch (reason) {
                       case QSystemTrayIcon::Trigger:
                         report({Kind::click, Button::left, TrayIconEvent::ButtonState::up});
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         report({Kind::double_click, Button::left});
                         break;
                       case QSystemTrayIcon::MiddleClick:
                         report({Kind::click, Button::middle, TrayIconEvent::ButtonState::up});
                         break;
                       default:
                         break;
                     }
                   });
  TrayEvents::instance().add(this);
  icon_->show();
}

QtTrayIcon::~QtTrayIcon() {
  // Removed first, so reports still waiting on the timer reach only icons that are registered.
  TrayEvents::instance().remove(this);
  if (icon_) icon_->deleteLater();
}

void QtTrayIcon::report(const TrayIconEvent& event) {
  // With menu_on_left_click set, a left press pops up the menu at the cursor before on_event runs.
  // Left clicks from the activated path are always up, so this pop-up comes only from the tray
  // window's events.
  if (settings_.menu_on_left_click && event.kind == TrayIconEvent::Kind::click &&
      event.button == TrayIconEvent::Button::left &&
      event.state == TrayIconEvent::ButtonState::down) {
    if (auto* menu = dynamic_cast<QtMenu*>(settings_.menu.get()); menu && menu->menu()) {
      menu->menu()->popup(QCursor::pos());
    }
  }
  if (settings_.on_event) settings_.on_event(event);
}

}  // namespace quarvelin::host::qt
