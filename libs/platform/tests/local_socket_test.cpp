/*
 * Checks that socket_peer_is_current_user accepts one end of a local socket pair made by this
 * process, and fails on descriptor -1.
 */
#include "quarvelin/platform/local_socket.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quarvelin::platform {
namespace {

TEST(LocalSocket, KnowsAPeerOfTheSameUser) {
  SocketPair pair;
  if (!pair.ok()) GTEST_SKIP() << "no local sockets here";
  auto same = socket_peer_is_current_user(pair.end(0));
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(same.value());
  EXPECT_FALSE(socket_peer_is_current_user(-1).ok());
}

}  // namespace
}  // namespace quarvelin::platform
