#include "quarvelin/platform/autostart.hpp"

#include <gtest/gtest.h>

#include <random>

#include "quarvelin/platform/system.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;

namespace {

// Entries of their own for each test run: here a configuration folder of the test's, on
// Windows (where the user's Run key is shared by every test program) a name of the test's.
class Autostart : public ::testing::Test {
 protected:
  const TempFolder config;
  const ScopedEnv xdg{"XDG_CONFIG_HOME", config.text("config")};
  const std::string name = "Quarvelin Test " + std::to_string(std::random_device{}());
  const AutostartEntry entry{name, test_child_path(), {"--hidden"}};
};

TEST_F(Autostart, EnableThenDisable) {
  ASSERT_EQ(autostart_enabled(name).value_or(true), false);
  // Removing what is not there succeeds: the settings switch off an entry that never was.
  ASSERT_TRUE(disable_autostart(name).ok());

  auto enabled = enable_autostart(entry);
  ASSERT_TRUE(enabled.ok()) << enabled.error().text();
  EXPECT_EQ(autostart_enabled(name).value_or(false), true);
  // Enabling again replaces the entry.
  ASSERT_TRUE(enable_autostart(entry).ok());
  EXPECT_EQ(autostart_enabled(name).value_or(false), true);

  ASSERT_TRUE(disable_autostart(name).ok());
  EXPECT_EQ(autostart_enabled(name).value_or(true), false);
  EXPECT_TRUE(disable_autostart(name).ok());
}

TEST_F(Autostart, NamesThatNameNoSingleEntryAreRefused) {
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(bad);
    const auto enabled = autostart_enabled(bad);
    ASSERT_FALSE(enabled.ok());
    EXPECT_NE(enabled.error().text().find("invalid application name"), std::string::npos);
    AutostartEntry named = entry;
    named.app_name = bad;
    EXPECT_FALSE(enable_autostart(named).ok());
    EXPECT_FALSE(disable_autostart(bad).ok());
  }
  if (!is_windows()) {
    EXPECT_FALSE(std::filesystem::exists(config / "config/autostart"));
  }
}

}  // namespace
