/*
 * Switches a program's start at logon on and off for the current user, and reports whether it is
 * on. Each program has two values, both named after the app: a command line under the Run key and
 * an approval entry under StartupApproved\Run. Enabling writes the command first, then the
 * approval, and removes the command again if the approval cannot be written. Disabling removes
 * them in the same order. The query needs the Run value to exist and then reads the approval's
 * first byte. Key closes each registry handle it opened once it goes out of scope.
 */
#include <windows.h>

#include <array>
#include <vector>

#include "../src/autostart_os.hpp"
#include "quarvelin/platform/windows_command_line.hpp"
#include "wide.hpp"

namespace quarvelin::platform::detail {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The approval entry the system keeps beside a Run value: its first byte is 0x02 while the
// entry is switched on; an odd first byte means switched off.
constexpr std::array<BYTE, 12> kApproved = {0x02};

// An LSTATUS is itself a Windows error code, so it goes into IoError as the system's own code.
IoError registry_error(LSTATUS status) {
  return IoError::from_os(static_cast<int>(status));
}

// Owns one registry handle and closes it on destruction; copying is deleted so the handle is
// closed only once. out() is passed to the open and create calls, which fill it.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// RegCreateKeyExW opens the key when it exists and creates it when it does not, asking only for
// the right to set values. size is in bytes.
Result<void, IoError> set_value(const wchar_t* subkey, const std::wstring& name, DWORD type,
                                const void* data, DWORD size) {
  Key key;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                   key.out(), nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  }
  // Whichever call failed first, create or set, decides the error.
  if (status != ERROR_SUCCESS) return err(registry_error(status));
  return {};
}

// Removes the value; a missing key or value is no error.
Result<void, IoError> delete_value(const wchar_t* subkey, const std::wstring& name) {
  Key key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_SET_VALUE, key.out());
  if (status == ERROR_SUCCESS) status = RegDeleteValueW(key.get(), name.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return err(registry_error(status));
  }
  return {};
}

// The program, always quoted (a Windows path holds no quote), then the arguments by the
// standard quoting.
std::wstring run_command(const AutostartEntry& entry) {
  // Example: program C:\a b\x.exe with arguments {"-q", "a b"} gives "C:\a b\x.exe" -q "a b",
  // converted to UTF-16 once as a whole.
  std::string line = "\"" + path_to_utf8(entry.program) + "\"";
  for (const std::string& arg : entry.args)
    line += " " + quote_windows_argument(arg);
  return to_wide(line);
}

}  // namespace

Result<bool, IoError> system_autostart_enabled(std::string_view app_name) {
  const std::wstring name = to_wide(app_name);
  // With no buffer and no size, this only asks whether the value exists, of any type.
  LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr);
  // Without a Run value the program is off, whatever the approval entry says.
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return err(registry_error(status));

  DWORD size = 0;
  status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), RRF_RT_REG_BINARY, nullptr,
                        nullptr, &size);
  // A Run value with no approval entry counts as switched on.
  if (status == ERROR_FILE_NOT_FOUND) return true;
  // With size 0 the vector stays empty, the read is skipped, and the result below is true.
  std::vector<BYTE> approval(size);
  if (status == ERROR_SUCCESS && size > 0) {
    status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), RRF_RT_REG_BINARY, nullptr,
                          approval.data(), &size);
  }
  if (status != ERROR_SUCCESS) return err(registry_error(status));
  // Example: a first byte of 0x02 has bit 0 clear and gives true; 0x03 gives false.
  return approval.empty() || (approval[0] & 1) == 0;
}

Result<void, IoError> system_enable_autostart(const AutostartEntry& entry) {
  const std::wstring name = to_wide(entry.app_name);
  const std::wstring command = run_command(entry);
  // The byte count includes the terminating null: a 10-character command is 22 bytes.
  const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  if (auto set = set_value(kRunKey, name, REG_SZ, command.c_str(), bytes); !set) return set;
  if (auto set = set_value(kApprovedKey, name, REG_BINARY, kApproved.data(), kApproved.size());
      !set) {
    // Not half switched on: the Run value alone would start the program.
    (void)delete_value(kRunKey, name);
    return set;
  }
  return {};
}

Result<void, IoError> system_disable_autostart(std::string_view app_name) {
  const std::wstring name = to_wide(app_name);
  // The Run value goes first. If removing it fails, the approval entry stays as well.
  if (auto removed = delete_value(kRunKey, name); !removed) return removed;
  return delete_value(kApprovedKey, name);
}

}  // namespace quarvelin::platform::detail
