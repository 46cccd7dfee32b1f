#include "quarvelin/platform/quit_signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <vector>

using namespace quarvelin::platform;

namespace {

bool readable(const QuitSignals& signals) {
  pollfd watched{static_cast<int>(signals.handle()), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

}  // namespace

// The signals reach the pipe instead of ending the process; one ignored from the start (as
// nohup leaves SIGHUP) stays ignored.
TEST(QuitSignals, CaughtSignalsWaitOnThePipeAndIgnoredOnesStayIgnored) {
  ASSERT_NE(::signal(SIGHUP, SIG_IGN), SIG_ERR);
  auto signals = QuitSignals::catch_them();
  ASSERT_TRUE(signals.ok()) << signals.error().text();
  EXPECT_FALSE(readable(*signals));
  EXPECT_TRUE(signals->take().empty());

  for (const int number : {SIGTERM, SIGHUP, SIGINT, SIGTERM})
    ASSERT_EQ(::raise(number), 0);
  EXPECT_TRUE(readable(*signals));
  EXPECT_EQ(signals->take(), (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
  EXPECT_FALSE(readable(*signals));

  // A second call gives the same pipe.
  auto again = QuitSignals::catch_them();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->handle(), signals->handle());
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(signals->take(), std::vector<int>{SIGINT});
}
