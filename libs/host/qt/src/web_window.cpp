/*
 * Builds and drives the framework's web-view windows. configure_window sets a new view's flags,
 * size and position before its first show, and WebView::show_window shows the view and applies the
 * taskbar setting. Every QtWindow call goes through on_view, which runs the step on the GUI
 * thread. A deleted view or an ended event loop becomes a WindowError there. Sizes and positions
 * that are read back are Qt's logical values multiplied by the device pixel ratio and rounded;
 * sizes and positions that are set are passed on as logical values.
 */
#include "web_window.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "native.hpp"
#include "quarvelin/host/qt/application.hpp"

namespace quarvelin::host::qt {

// Port, path and query are not compared, so any URL under the app's scheme and host matches.
bool is_own_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                      bool /*main_frame*/) {
  return is_own_origin(url);
}

WebView::WebView(std::string label, const WindowConfig& config)
    : label_(std::move(label)), resizable_(config.resizable), skip_taskbar_(config.skip_taskbar) {}

void WebView::show_window() {
  show();
  raise();
  if (skip_taskbar_) native::keep_out_of_taskbar(*this);
}

void configure_window(WebView& view, const WindowConfig& config) {
  Qt::WindowFlags flags = Qt::Window;
  // skip_taskbar replaces Window with Tool instead of adding to it; the hints below apply to
  // either one.
  if (config.skip_taskbar) flags = Qt::Tool;
  if (!config.decorations) flags |= Qt::FramelessWindowHint;
  if (!config.shadow) flags |= Qt::NoDropShadowWindowHint;
  if (config.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  view.setWindowFlags(flags);
  view.setWindowTitle(QString::fromStdString(config.title));
  // Closing deletes the view, which nulls QtWindow's QPointer, so later calls report the window as
  // closed.
  view.setAttribute(Qt::WA_DeleteOnClose);
  if (config.transparent) view.setAttribute(Qt::WA_TranslucentBackground);
  // Rounded to the nearest integer, with halves going away from zero: 799.5 becomes 800.
  const QSize size(static_cast<int>(std::lround(config.width)),
                   static_cast<int>(std::lround(config.height)));
  if (config.resizable) {
    view.resize(size);
  } else {
    // A fixed size sets the minimum and the maximum alike, so the user cannot resize the window.
    view.setFixedSize(size);
  }
  if (config.center) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Centred in the primary screen's available area: for an area 1920 wide at x 0 and a width
      // of 800, x is (1920 - 800) / 2 = 560. With no primary screen, the position is left alone.
      view.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 2);
    }
  }
  if (!config.focus) view.setAttribute(Qt::WA_ShowWithoutActivating);
  // The native window now, not at the first show, which the user waits for.
  (void)view.winId();
}

template <class T, class F>
WindowResult<T> QtWindow::on_view(F operation) {
  // operation is taken by reference. This holds because call either waits for the work or runs it
  // at once on the GUI thread.
  auto outcome = gui_.call([this, &operation]() -> WindowResult<T> {
    WebView* view = view_.data();
    if (view == nullptr) {
      return err(WindowError{"the window \"" + label_ + "\" has been closed"});
    }
    return operation(*view);
  });
  // An empty outcome means the loop ended before the work ran; the work's own failure is returned
  // unchanged below.
  if (!outcome) return err(WindowError{"the application's event loop has ended"});
  return std::move(*outcome);
}

WindowResult<void> QtWindow::show() {
  return on_view<void>([](WebView& view) -> WindowResult<void> {
    view.show_window();
    return {};
  });
}

WindowResult<void> QtWindow::hide() {
  return on_view<void>([](WebView& view) -> WindowResult<void> {
    view.hide();
    return {};
  });
}

WindowResult<void> QtWindow::set_focus() {
  return on_view<void>([](WebView& view) -> WindowResult<void> {
    view.activateWindow();
    view.setFocus(Qt::ActiveWindowFocusReason);
    return {};
  });
}

WindowResult<double> QtWindow::scale_factor() {
  return on_view<double>(
      [](WebView& view) -> WindowResult<double> { return view.devicePixelRatioF(); });
}

WindowResult<std::optional<Monitor>> QtWindow::current_monitor() {
  return on_view<std::optional<Monitor>>([](WebView& view) -> WindowResult<std::optional<Monitor>> {
    QScreen* screen = view.screen();
    // A view with no screen gives an empty monitor, not an error.
    if (screen == nullptr) return std::optional<Monitor>();
    // The screen's own ratio is used, and its geometry is logical: 1280 x 800 at x 1280 with a
    // ratio of 2 gives 2560 x 1600 at x 2560.
    const double scale = screen->devicePixelRatio();
    const QRect area = screen->geometry();
    Monitor monitor;
    monitor.size = {static_cast<std::uint32_t>(std::lround(area.width() * scale)),
                    static_cast<std::uint32_t>(std::lround(area.height() * scale))};
    monitor.position = {static_cast<std::int32_t>(std::lround(area.x() * scale)),
                        static_cast<std::int32_t>(std::lround(area.y() * scale))};
    monitor.scale_factor = scale;
    return std::optional<Monitor>(monitor);
  });
}

WindowResult<PhysicalSize> QtWindow::inner_size() {
  return on_view<PhysicalSize>([](WebView& view) -> WindowResult<PhysicalSize> {
    // width and height leave out the frame: 800 x 600 at a ratio of 1.5 gives 1200 x 900.
    const double scale = view.devicePixelRatioF();
    return PhysicalSize{static_cast<std::uint32_t>(std::lround(view.width() * scale)),
                        static_cast<std::uint32_t>(std::lround(view.height() * scale))};
  });
}

WindowResult<PhysicalPosition> QtWindow::outer_position() {
  return on_view<PhysicalPosition>([](WebView& view) -> WindowResult<PhysicalPosition> {
    const double scale = view.devicePixelRatioF();
    // frameGeometry includes the window frame, so this is the outer top-left corner.
    const QPoint top_left = view.frameGeometry().topLeft();
    return PhysicalPosition{static_cast<std::int32_t>(std::lround(top_left.x() * scale)),
                            static_cast<std::int32_t>(std::lround(top_left.y() * scale))};
  });
}

WindowResult<void> QtWindow::set_size(LogicalSize size) {
  // The size is passed on unscaled, as logical pixels; resizable is the value taken from the
  // window's config when the view was made.
  return on_view<void>([size](WebView& view) -> WindowResult<void> {
    const QSize next(static_cast<int>(std::lround(size.width)),
                     static_cast<int>(std::lround(size.height)));
    if (view.resizable()) {
      view.resize(next);
    } else {
      view.setFixedSize(next);
    }
    return {};
  });
}

WindowResult<void> QtWindow::set_position(LogicalPosition position) {
  return on_view<void>([position](WebView& view) -> WindowResult<void> {
    view.move(static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)));
    return {};
  });
}

}  // namespace quarvelin::host::qt
