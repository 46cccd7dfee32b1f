// The framework's web-view windows: the view, its page (which loads nothing but the
// application's own origin), and the host's handle on it, usable from any thread.
#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <string>

#include "gui_thread.hpp"
#include "quarvelin/host/window.hpp"
#include "quarvelin/host/window_config.hpp"

namespace quarvelin::host::qt {

// True for the application's own scheme and host.
bool is_own_origin(const QUrl& url);

class AppPage : public QWebEnginePage {
 public:
  AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  // Navigation never leaves the application's own origin.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
  // The program keeps no log: the page's console stays in the page.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
};

class WebView : public QWebEngineView {
 public:
  WebView(std::string label, const WindowConfig& config);
  const std::string& label() const { return label_; }
  bool resizable() const { return resizable_; }
  // Shows the window with the settings that the system applies only to shown windows.
  void show_window();

 private:
  std::string label_;
  bool resizable_;
  bool skip_taskbar_;
};

// Applies the settings that belong to the window itself (frame, size, position, flags).
void configure_window(WebView& view, const WindowConfig& config);

class QtWindow final : public Window {
 public:
  QtWindow(GuiThread gui, std::string label, WebView* view)
      : gui_(gui), label_(std::move(label)), view_(view) {}

  std::string label() const override { return label_; }
  WindowResult<void> show() override;
  WindowResult<void> hide() override;
  WindowResult<void> set_focus() override;
  WindowResult<double> scale_factor() override;
  WindowResult<std::optional<Monitor>> current_monitor() override;
  WindowResult<PhysicalSize> inner_size() override;
  WindowResult<PhysicalPosition> outer_position() override;
  WindowResult<void> set_size(LogicalSize size) override;
  WindowResult<void> set_position(LogicalPosition position) override;

 private:
  // Runs the operation on the GUI thread while the window lives; a closed window, or an
  // event loop that has ended, gives the failure.
  template <class T, class F>
  WindowResult<T> on_view(F operation);

  GuiThread gui_;
  std::string label_;
  QPointer<WebView> view_;  // read on the GUI thread only
};

}  // namespace quarvelin::host::qt
