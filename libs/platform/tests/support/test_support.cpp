/*
 * Locates the child program beside the running test program, and builds the expected text of a
 * not-found error, using the system's own message on Windows.
 */
#include "../test_support.hpp"

#include <gtest/gtest.h>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/system.hpp"

using namespace quarvelin::platform;

std::filesystem::path test_child_path() {
  return current_exe_dir().value_or(".") /
         (is_windows() ? "platform_test_child.exe" : "platform_test_child");
}

std::string not_found_text() {
  if (!is_windows()) return "No such file or directory (os error 2)";
  // The message is checked to be a real one with no trailing newline before the code is added.
  const std::string message = system_message(2);
  EXPECT_EQ(message.find("Unknown error"), std::string::npos);
  EXPECT_NE(message.back(), '\n');
  return message + " (os error 2)";
}
