// Work for the GUI thread from any thread: posted, or run there while the caller waits for
// its result. Called on the GUI thread itself, the work runs at once, so it never waits for
// itself. Once the application's event loop has ended, nothing more is accepted, and work
// still queued is dropped, so that no caller waits for work that will never run.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace quarvelin::host::qt {

class GuiThread {
 public:
  // The context lives on the GUI thread for the rest of the process; make it after the
  // application object. Copies share one view of the loop.
  explicit GuiThread(QObject* context)
      : context_(context), ended_(std::make_shared<std::atomic<bool>>(false)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, context_,
                       [context = context_, ended = ended_] {
                         *ended = true;
                         QCoreApplication::removePostedEvents(context);
                       });
    }
  }

  static bool is_current() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
  }

  // Queues the work for a later turn of the event loop; false when it cannot be delivered,
  // as once the loop has ended.
  bool post(std::function<void()> work) const {
    if (*ended_) return false;
    if (!QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection)) return false;
    // The loop ended while the work was being queued, perhaps after the ending dropped what
    // was queued: dropped now, the work cannot wait for ever.
    if (*ended_) {
      QCoreApplication::removePostedEvents(context_);
      return false;
    }
    return true;
  }

  // Runs the work on the GUI thread and gives its result; none when the event loop ended
  // before the work could run.
  template <class F, class R = std::invoke_result_t<F&>>
  std::optional<R> call(F work) const {
    static_assert(!std::is_void_v<R>, "give the work a result");
    if (is_current()) return work();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    // The queued work holds the only promise: dropped unrun, it lets the caller go.
    const bool posted = post([promise = std::move(promise), work = std::move(work)]() mutable {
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
  std::shared_ptr<std::atomic<bool>> ended_;
};

}  // namespace quarvelin::host::qt
