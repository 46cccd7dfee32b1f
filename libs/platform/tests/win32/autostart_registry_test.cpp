// The start-at-login entry as the user's registry holds it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <random>

#include "../test_support.hpp"
#include "quarvelin/platform/autostart.hpp"
#include "quarvelin/platform/text.hpp"
#include "quarvelin/platform/windows_command_line.hpp"

using namespace quarvelin::platform;

namespace {

// enable_autostart writes its value under this key of the current user's hive, and the tests read
// it back straight from the registry.
const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// One binary entry per Run value; the cases below show 0x02 and 0x06 as switched on, and 0x03 or a
// lone 0x01 byte as switched off.
const wchar_t kApproved[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// status keeps the registry result, so a missing value shows as ERROR_FILE_NOT_FOUND with empty
// data.
struct Value {
  LSTATUS status = ERROR_SUCCESS;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Asks once with no buffer to learn the size, then reads into a buffer of that size and trims it
// to the size the second call reports; RRF_NOEXPAND keeps an expandable string as stored.
Value read_value(const wchar_t* key, const std::string& name) {
  const std::wstring wide = path_from_utf8(name).native();
  Value v;
  DWORD size = 0;
  v.status = RegGetValueW(HKEY_CURRENT_USER, key, wide.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type,
                          nullptr, &size);
  if (v.status != ERROR_SUCCESS) return v;
  v.data.resize(size);
  v.status = RegGetValueW(HKEY_CURRENT_USER, key, wide.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type,
                          v.data.data(), &size);
  v.data.resize(size);
  return v;
}

std::wstring as_text(const Value& v) {
  // Whole wide characters only, with the stored terminating NUL kept, which is why the expected
  // text below ends with one.
  std::wstring text(v.data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), v.data.data(), text.size() * sizeof(wchar_t));
  return text;
}

class AutostartRegistry : public ::testing::Test {
 protected:
  // Removes the entry however the test ended; the result is ignored because a test may already
  // have removed it.
  void TearDown() override { (void)disable_autostart(name); }
  // A random suffix keeps test programs running side by side apart, and the non-ASCII character
  // exercises the UTF-8 to UTF-16 conversion of the value name.
  const std::string name = "Quarvelin \xC3\xA9 Test " + std::to_string(std::random_device{}());
};

TEST_F(AutostartRegistry, RunValueAndApprovalAreWrittenAndRemoved) {
  const std::string program = "C:\\Program Files\\Quarvelin \xE6\x96\x87\\quarvelin.exe";
  ASSERT_TRUE(enable_autostart({name, path_from_utf8(program), {"--hidden"}}).ok());

  const Value run = read_value(kRun, name);
  ASSERT_EQ(run.status, ERROR_SUCCESS);
  EXPECT_EQ(run.type, static_cast<DWORD>(REG_SZ));
  // The data ends with its NUL, and reads back as the program and exactly one argument.
  const std::wstring expected =
      path_from_utf8("\"" + program + "\" --hidden").native() + std::wstring(1, L'\0');
  EXPECT_EQ(as_text(run), expected);
  // Building the string from c_str() drops the trailing NUL before the quoted path, with its
  // space, is split again.
  EXPECT_EQ(split_windows_command_line(path_to_utf8(std::wstring(expected.c_str()))),
            (std::vector<std::string>{program, "--hidden"}));

  const Value approval = read_value(kApproved, name);
  ASSERT_EQ(approval.status, ERROR_SUCCESS);
  EXPECT_EQ(approval.type, static_cast<DWORD>(REG_BINARY));
  // Twelve bytes, first 0x02 and the rest zero.
  std::vector<BYTE> switched_on(12, 0);
  switched_on[0] = 0x02;
  EXPECT_EQ(approval.data, switched_on);

  ASSERT_TRUE(disable_autostart(name).ok());
  EXPECT_EQ(read_value(kRun, name).status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(read_value(kApproved, name).status, ERROR_FILE_NOT_FOUND);
}

TEST_F(AutostartRegistry, ApprovalEntryDecidesWhetherTheRunValueCounts) {
  ASSERT_TRUE(enable_autostart({name, "C:\\q.exe", {"--hidden"}}).ok());
  const std::wstring wide = path_from_utf8(name).native();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kApproved, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  auto set_approval = [&](std::vector<BYTE> bytes) {
    ASSERT_EQ(RegSetValueExW(key, wide.c_str(), 0, REG_BINARY, bytes.data(),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  };
  struct Case {
    std::vector<BYTE> approval;
    bool enabled;
  } cases[] = {
      // Switched off in the system's settings: 0x03 and the time it was switched off.
      {{0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01}, false},
      {{0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{0x01}, false},
  };
  for (const auto& c : cases) {
    set_approval(c.approval);
    // The fallback is the opposite of the expected answer, so a failed query fails the check in
    // every case.
    EXPECT_EQ(autostart_enabled(name).value_or(!c.enabled), c.enabled) << int{c.approval[0]};
  }
  RegCloseKey(key);
  // Enabling again switches the entry on.
  ASSERT_TRUE(enable_autostart({name, "C:\\q.exe", {"--hidden"}}).ok());
  EXPECT_EQ(autostart_enabled(name).value_or(false), true);
  // A Run value without an approval entry counts, as it does for the system.
  ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, kApproved, wide.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(autostart_enabled(name).value_or(false), true);
}

}  // namespace
