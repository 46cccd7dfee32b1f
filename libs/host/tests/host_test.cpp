#include <gtest/gtest.h>

#include <vector>

#include "quarvelin/host/command.hpp"
#include "quarvelin/host/state_registry.hpp"

namespace quarvelin::host {
namespace {

TEST(StateRegistry, KeepsTheFirstStateOfEachType) {
  StateRegistry registry;
  EXPECT_EQ(registry.get<int>(), nullptr);
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(registry.manage(first));
  EXPECT_FALSE(registry.manage(std::make_shared<int>(2)));
  EXPECT_TRUE(registry.manage(std::make_shared<double>(3.0)));
  EXPECT_EQ(registry.get<int>(), first);
  EXPECT_EQ(*registry.get<double>(), 3.0);
}

TEST(Responder, AnswersOnceAcrossCopies) {
  std::vector<CommandAnswer> delivered;
  Responder responder([&](CommandAnswer answer) { delivered.push_back(std::move(answer)); });
  const Responder copy = responder;
  EXPECT_FALSE(copy.answered());
  copy.resolve("null");
  responder.reject("late");
  EXPECT_TRUE(responder.answered());
  EXPECT_EQ(delivered, (std::vector<CommandAnswer>{{true, "null"}}));
}

}  // namespace
}  // namespace quarvelin::host
