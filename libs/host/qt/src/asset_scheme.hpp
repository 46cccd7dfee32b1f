// The embedded-asset server: answers every request of the application's own scheme from the
// program's asset table, and nothing else.
#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>
#include <string_view>

#include "quarvelin/host/qt/application.hpp"

namespace quarvelin::host::qt {

// Registers the scheme with the web engine; must run before the application object exists.
void register_app_scheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using Serve = std::function<std::optional<AssetResponse>(std::string_view raw_path)>;
  AssetSchemeHandler(Serve serve, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), serve_(std::move(serve)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  Serve serve_;
};

}  // namespace quarvelin::host::qt
