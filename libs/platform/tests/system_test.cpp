/*
 * Tests the system queries against the running test program: its own path, the processors it may
 * use, program lookup beside it and along PATH, environment values, the temporary and roaming
 * config folders, and running work on a new thread with a chosen stack size. Environment changes
 * go through ScopedEnv, whose values are gone once its scope ends.
 */
#include "quarvelin/platform/system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "quarvelin/platform/text.hpp"
#include "quarvelin/platform/thread.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

TEST(CurrentExe, IsThisTestProgram) {
  const auto exe = current_exe();
  ASSERT_TRUE(exe.ok()) << exe.error().text();
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->stem(), "platform_tests");
  EXPECT_TRUE(fs::is_regular_file(*exe));
  EXPECT_EQ(current_exe_dir(), exe->parent_path());
}

TEST(AvailableProcessors, CountsOnlyThoseThisProgramMayRunOn) {
  const auto all = available_processors();
  ASSERT_TRUE(all.has_value());
  EXPECT_GE(*all, 1u);
  // hardware_concurrency may report 0, hence the bound of at least 1.
  EXPECT_LE(*all, std::max(1u, std::thread::hardware_concurrency()));
  // The count must follow the current affinity, both after narrowing and after the restore, so it
  // cannot be read once and kept.
  ASSERT_TRUE(restrict_to_one_processor());
  EXPECT_EQ(available_processors(), 1u);
  restore_processors();
  EXPECT_EQ(available_processors(), all);
}

TEST(FindProgram, LooksBesideTheProgramThenAlongPath) {
  // The child sits beside the test program; on Windows the name without ".exe" finds it too.
  EXPECT_EQ(find_program("platform_test_child"), test_child_path());
  // The full file name, with ".exe" on Windows, finds the same file.
  EXPECT_EQ(find_program(path_to_utf8(test_child_path().filename())), test_child_path());
  EXPECT_EQ(find_program("quarvelin-no-such-program"), std::nullopt);

  // A folder of PATH: the first entry that holds an executable file wins; folders, and on
  // POSIX files without the execute permission, are passed over.
  const TempFolder first, second;
  const std::string name = is_windows() ? "qv-tool.exe" : "qv-tool";
  // A folder with the tool's name in the first PATH entry must be passed over.
  fs::create_directory(first.path() / name);
  write_file(second.path() / name, "#!/bin/sh\n");
  const char separator = is_windows() ? ';' : ':';
  const ScopedEnv path("PATH",
                       path_to_utf8(first.path()) + separator + path_to_utf8(second.path()));
  if (is_windows()) {
    // The name without ".exe" finds the file in the second folder.
    EXPECT_EQ(find_program("qv-tool"), second.path() / name);
  } else {
    // The script is not executable yet, so nothing is found until the owner execute bit is added.
    EXPECT_EQ(find_program(name), std::nullopt);
    fs::permissions(second.path() / name, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(find_program(name), second.path() / name);
  }
}

TEST(FindProgram, FindsTheSystemShell) {
  const auto shell = find_program(is_windows() ? "cmd.exe" : "sh");
  ASSERT_TRUE(shell.has_value());
  EXPECT_TRUE(shell->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(*shell));
}

TEST(EnvVar, GivesUnicodeValuesOnly) {
  const std::string name = "QUARVELIN_PLATFORM_TEST_VALUE";
  {
    // UTF-8 bytes with non-ASCII letters must come back unchanged.
    const ScopedEnv set(name, "v\xC3\xA4rde \xE6\x96\x87");
    EXPECT_EQ(env_var(name), "v\xC3\xA4rde \xE6\x96\x87");
  }
  EXPECT_EQ(env_var(name), std::nullopt);
  {
    // An empty value is set, not removed, and reads back as empty.
    const ScopedEnv set(name, "");
    EXPECT_EQ(env_var(name), "");
  }
  if (!is_windows()) {
    // A trailing 0xFF is no valid UTF-8, so the value counts as absent.
    const ScopedEnv set(name, "bad\xFF");
    EXPECT_EQ(env_var(name), std::nullopt);
  }
}

TEST(TempDir, IsAnExistingFolder) {
  EXPECT_TRUE(fs::is_directory(temp_dir())) << temp_dir();
  if (!is_windows()) {
    {
      const ScopedEnv set("TMPDIR", "/var/tmp/quarvelin");
      EXPECT_EQ(temp_dir(), "/var/tmp/quarvelin");
    }
    const ScopedEnv unset("TMPDIR", std::nullopt);
    // With TMPDIR removed, /tmp is used.
    EXPECT_EQ(temp_dir(), "/tmp");
  }
}

TEST(RoamingAppDataDir, FollowsTheSystemsRule) {
  if (is_windows()) {
    const auto dir = roaming_app_data_dir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(fs::is_directory(*dir)) << *dir;
    return;
  }
  // XDG_CONFIG_HOME counts only when absolute and nonempty; otherwise HOME plus ".config" is used,
  // and with neither there is none.
  struct Case {
    std::optional<std::string> xdg, home;
    std::optional<fs::path> expected;
  } cases[] = {
      {"/x/config", "/home/u", fs::path("/x/config")},
      {"relative/config", "/home/u", fs::path("/home/u/.config")},
      {"", "/home/u", fs::path("/home/u/.config")},
      {std::nullopt, "/home/u", fs::path("/home/u/.config")},
      {"/x/config", std::nullopt, fs::path("/x/config")},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(roaming_app_data_dir(), c.expected)
        << c.xdg.value_or("-") << " " << c.home.value_or("-");
  }
}

namespace {

// Deep enough to overflow a default 1 MiB Windows stack, well within 8 MiB.
int deep(int depth) {
  // volatile keeps each 1 KiB frame from being optimized away, so 4000 levels need about 4 MB of
  // stack.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? frame[0] : deep(depth - 1) + (frame[0] & 1);
}

TEST(RunOnNewThread, RunsTheWorkOnItsOwnLargeStackAndWaits) {
  std::thread::id ran_on;
  int result = -1;
  auto ran = run_on_new_thread(8 * 1024 * 1024, "context", [&] {
    ran_on = std::this_thread::get_id();
    result = deep(4000);
  });
  ASSERT_TRUE(ran.ok());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  // Each level adds only 0 or 1, so any finished run gives a result of at least 0.
  EXPECT_GE(result, 0);
}

}  // namespace
