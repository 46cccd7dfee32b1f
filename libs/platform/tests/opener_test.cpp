/*
 * Tests open_with_system_handler on POSIX by putting a fake xdg-open script first on PATH, then
 * checking the argument it received, how a failing exit status is reported, and how a missing
 * xdg-open is reported.
 */
#include "quarvelin/platform/opener.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "quarvelin/platform/system.hpp"
#include "test_support.hpp"

namespace quarvelin::platform {
namespace {

// A recording xdg-open: writes its arguments to a file and exits with the given code.
class RecordingOpener {
 public:
  explicit RecordingOpener(int exit_code) {
    const auto script = folder_ / "xdg-open";
    // The script appends each argument on its own line to the calls file, so a path with blanks
    // that arrives as one argument reads back as exactly one line.
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (folder_ / "calls").string() +
                           "'\nexit " + std::to_string(exit_code) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  std::string calls() const { return read_file(folder_ / "calls"); }
  std::string path_dir() const { return folder_.path().string(); }

 private:
  TempFolder folder_;
};

TEST(OpenWithSystemHandler, RunsXdgOpenAndReportsItsFailure) {
  if (is_windows()) GTEST_SKIP() << "the shell opens things for real on Windows";
  RecordingOpener good(0);
  {
    ScopedEnv path("PATH", good.path_dir());
    EXPECT_TRUE(open_with_system_handler("/tmp/some folder/a b.zip").ok());
  }
  EXPECT_EQ(good.calls(), "/tmp/some folder/a b.zip\n");

  RecordingOpener bad(4);
  ScopedEnv path("PATH", bad.path_dir());
  auto failed = open_with_system_handler("/tmp/x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "xdg-open could not open /tmp/x (exit status 4)");

  // PATH holding only a folder that does not exist leaves no xdg-open to find, and this is
  // reported differently from a failing exit.
  ScopedEnv nowhere("PATH", "/nonexistent-folder");
  auto missing = open_with_system_handler("/tmp/x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "xdg-open was not found on PATH");
}

}  // namespace
}  // namespace quarvelin::platform
