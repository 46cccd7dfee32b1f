// Work for the GUI thread from any thread: posted, or run there while the caller waits for
// its result. Called on the GUI thread itself, the work runs at once, so it never waits for
// itself.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace quarvelin::host::qt {

class GuiThread {
 public:
  // The context lives on the GUI thread for the rest of the process. Work posted after the
  // event loop has ended never runs; the process ends without it.
  explicit GuiThread(QObject* context) : context_(context) {}

  static bool is_current() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
  }

  // Queues the work for a later turn of the event loop; false when it cannot be delivered.
  bool post(std::function<void()> work) const {
    return QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
  }

  // Runs the work on the GUI thread and gives its result; none when the event loop went
  // away before the work could run.
  template <class F, class R = std::invoke_result_t<F&>>
  std::optional<R> call(F work) const {
    static_assert(!std::is_void_v<R>, "give the work a result");
    if (is_current()) return work();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    const bool posted = post([promise, work = std::move(work)]() mutable {
      try {
        promise->set_value(work());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    if (!posted) return std::nullopt;
    try {
      return future.get();
    } catch (...) {
      // The work was dropped with the event loop (a broken promise), or it failed.
      return std::nullopt;
    }
  }

 private:
  QObject* context_;
};

}  // namespace quarvelin::host::qt
