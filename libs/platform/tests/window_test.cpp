/*
 * Checks that foreground_window reports the window that show_foreground_window brought to the
 * front, with the class name it was given, on Windows, and that it reports nothing on other
 * systems.
 */
#include "quarvelin/platform/window.hpp"

#include <gtest/gtest.h>

#include "quarvelin/platform/system.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;

TEST(ForegroundWindow, GivesTheFrontWindowAndItsClass) {
  const std::string class_name = "QuarvelinTest\xC3\xA4\xE6\x96\x87";  // read back from UTF-16
  const auto shown = show_foreground_window(class_name);
  if (!is_windows()) {
    EXPECT_EQ(foreground_window(), std::nullopt);
    return;
  }
  ASSERT_TRUE(shown.has_value());
  const auto front = foreground_window();
  ASSERT_TRUE(front.has_value());
  EXPECT_EQ(front->handle, *shown);
  EXPECT_EQ(front->class_name, class_name);
}
