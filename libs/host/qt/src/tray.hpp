// The tray icon and menu service on QSystemTrayIcon.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

#include "quarvelin/host/tray.hpp"

namespace quarvelin::host::qt {

// The image as an icon; the icon keeps its own copy of the pixels.
QIcon icon_of(const Image& image);

class QtMenu final : public Menu {
 public:
  explicit QtMenu(const std::vector<MenuItem>& items);
  ~QtMenu() override;
  std::vector<MenuItem> items() const override { return items_; }
  QMenu* menu() const { return menu_.data(); }
  // Called with the chosen item's id.
  void on_choose(std::function<void(const std::string&)> handler) { choose_ = std::move(handler); }

 private:
  std::vector<MenuItem> items_;
  QPointer<QMenu> menu_;
  std::function<void(const std::string&)> choose_;
};

class QtTrayIcon final : public TrayIcon {
 public:
  explicit QtTrayIcon(TrayIconSettings settings);
  ~QtTrayIcon() override;
  // Mouse events over the icon, as the tray service reports them.
  void report(const TrayIconEvent& event);
  QSystemTrayIcon* icon() const { return icon_.data(); }

 private:
  TrayIconSettings settings_;
  QPointer<QSystemTrayIcon> icon_;
};

}  // namespace quarvelin::host::qt
