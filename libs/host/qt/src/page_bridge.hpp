// The object a page reaches over its web channel as "host": invocations come in through
// invoke(id, command, argsJson); each is answered once with the signal reply(id, ok, json),
// and native events go out with the signal event(name, payloadJson).
#pragma once

#include <QObject>
#include <QString>
#include <QWebEnginePage>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace quarvelin::host::qt {

class PageBridge : public QObject {
  Q_OBJECT

 public:
  using InvokeHandler =
      std::function<void(PageBridge&, int id, const QString& command, const QString& args)>;

  PageBridge(std::string window_label, QWebEnginePage* page, InvokeHandler on_invoke);

  const std::string& window_label() const { return window_label_; }
  QWebEnginePage* page() const { return page_; }

  // Each load of the page starts a new generation: answers meant for an earlier one, and its
  // event listeners, are dropped.
  std::uint64_t generation() const { return generation_; }

  // The page's listeners per event.
  void listen(const std::string& event) { ++listeners_[event]; }
  void unlisten(const std::string& event);
  bool listens_to(const std::string& event) const;

  using QObject::event;

 public Q_SLOTS:
  void invoke(int id, const QString& command, const QString& argsJson);

 Q_SIGNALS:
  void reply(int id, bool ok, const QString& json);
  void event(const QString& name, const QString& payloadJson);

 private:
  void page_reloaded();

  std::string window_label_;
  QWebEnginePage* page_;
  InvokeHandler on_invoke_;
  std::uint64_t generation_ = 0;
  std::map<std::string, int, std::less<>> listeners_;
};

}  // namespace quarvelin::host::qt
