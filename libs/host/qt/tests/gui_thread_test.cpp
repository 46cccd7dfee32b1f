#include "gui_thread.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace quarvelin::host::qt {
namespace {

// The work and the event loop run on this test's thread, the "GUI" thread here.
class GuiThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "gui_thread_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
  QObject context;
  GuiThread gui{&context};
};

TEST_F(GuiThreadTest, RunsAtOnceOnItsOwnThread) {
  EXPECT_TRUE(GuiThread::is_current());
  EXPECT_EQ(gui.call([] { return 7; }), 7);
}

TEST_F(GuiThreadTest, AnotherThreadWaitsForTheResultOfWorkDoneOnTheGuiThread) {
  const auto gui_thread = std::this_thread::get_id();
  std::atomic<bool> ran_on_gui{false};
  std::optional<int> answer;
  std::thread caller([&] {
    EXPECT_FALSE(GuiThread::is_current());
    answer = gui.call([&] {
      ran_on_gui = std::this_thread::get_id() == gui_thread;
      // Work that itself asks for the GUI thread runs directly instead of waiting for itself.
      return *gui.call([] { return 20; }) + 1;
    });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  QCoreApplication::exec();
  caller.join();
  EXPECT_TRUE(ran_on_gui);
  EXPECT_EQ(answer, 21);
}

TEST_F(GuiThreadTest, PostedWorkRunsInALaterTurnInOrder) {
  std::vector<int> order;
  ASSERT_TRUE(gui.post([&] { order.push_back(1); }));
  ASSERT_TRUE(gui.post([&] {
    order.push_back(2);
    QCoreApplication::exit(0);
  }));
  order.push_back(0);
  QCoreApplication::exec();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// The caller waiting for work the loop never ran is let go when the loop ends, and nothing
// is accepted from then on.
TEST_F(GuiThreadTest, OnceTheLoopHasEndedNothingIsAcceptedAndNoCallerWaits) {
  std::atomic<bool> ran{false};
  std::atomic<bool> calling{false};
  std::promise<std::optional<int>> answered;
  auto answer = answered.get_future();
  std::thread caller;
  ASSERT_TRUE(gui.post([&] {
    caller = std::thread([&] {
      calling = true;
      answered.set_value(gui.call([&] {
        ran = true;
        return 1;
      }));
    });
    // The loop ends with the call queued, or about to be.
    while (!calling)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::exit(0);
  }));
  QCoreApplication::exec();
  const bool let_go = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!let_go) caller.detach();
  ASSERT_TRUE(let_go) << "the caller still waits for work that will never run";
  caller.join();
  EXPECT_EQ(answer.get(), std::nullopt);
  EXPECT_FALSE(ran);

  EXPECT_FALSE(gui.post([&] { ran = true; }));
  std::optional<int> later = 0;
  std::thread([&] { later = gui.call([] { return 2; }); }).join();
  EXPECT_EQ(later, std::nullopt);
  // Work that reaches the GUI thread itself still runs there at once.
  EXPECT_EQ(gui.call([] { return 3; }), 3);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quarvelin::host::qt
