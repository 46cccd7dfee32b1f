/*
 * Answers questions about the running Windows system: where the executable and the temporary and
 * roaming application data folders are, how many processors the process may use, what an
 * environment variable holds, and where a program is found by name. Calls that fill a caller's
 * buffer with text go through grow_and_fill, which retries with a larger buffer until the text
 * fits. find_program builds its folders in order, the executable's folder, the system and Windows
 * folders, then each PATH entry, and gives the first regular file found.
 */
#include <windows.h>
// The shell headers need windows.h first.
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>
#include <vector>

#include "quarvelin/platform/system.hpp"
#include "wide.hpp"

namespace quarvelin::platform {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code ec;
  // The error_code overload: a path that cannot be examined counts as no file instead of throwing.
  return fs::is_regular_file(path, ec);
}

// Calls fill(buffer, size), which gives the length it wrote or, when the buffer is too
// small, the size it needs (or the size itself, as GetModuleFileNameW does); 0 is failure.
template <class Fill>
std::optional<std::wstring> grow_and_fill(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    // n below the size means the text fit and n is its length without the null. Otherwise it was
    // cut or more is needed: GetModuleFileNameW on a 260-unit buffer with a 300-unit path returns
    // 260, so the buffer grows to max(261, 520) = 520.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(std::max<std::size_t>(n + 1, buffer.size() * 2));
  }
}

std::optional<fs::path> system_folder(UINT (*get)(LPWSTR, UINT)) {
  auto text = grow_and_fill([get](wchar_t* b, DWORD n) { return static_cast<DWORD>(get(b, n)); });
  if (!text) return std::nullopt;
  return fs::path(*text);
}

}  // namespace

bool is_windows() noexcept {
  return true;
}

Result<fs::path, IoError> current_exe() {
  auto text = grow_and_fill([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); });
  if (!text) return err(IoError::last_os_error());
  return fs::path(*text);
}

std::optional<fs::path> current_exe_dir() {
  auto exe = current_exe();
  if (!exe) return std::nullopt;
  return exe->parent_path();
}

fs::path temp_dir() {
  auto text = grow_and_fill([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
  // When GetTempPathW fails, a fixed folder is given instead of an error.
  if (!text) return fs::path(L"C:\\Windows\\Temp");
  return fs::path(*text);
}

std::optional<fs::path> roaming_app_data_dir() {
  wchar_t* folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::optional<fs::path> result;
  if (SUCCEEDED(hr) && folder != nullptr) result = fs::path(folder);
  // The buffer is freed whatever the result.
  CoTaskMemFree(folder);
  return result;
}

std::optional<unsigned> available_processors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return std::nullopt;
  unsigned count = 0;
  // Each round clears the lowest set bit, so the rounds count the set bits: a mask of 0b1011 takes
  // three.
  for (; process != 0; process &= process - 1)
    ++count;
  if (count == 0) return std::nullopt;
  return count;
}

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring buffer(256, L'\0');
  for (;;) {
    // Cleared first so that a zero return tells a missing variable (ERROR_ENVVAR_NOT_FOUND) from
    // one that is set but empty.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);  // n is the size needed, its terminating null included
  }
  const fs::path value(buffer);
  // A value that cannot be turned into UTF-8 without loss counts as absent.
  if (!path_is_unicode(value)) return std::nullopt;
  return path_to_utf8(value);
}

void set_env_var(std::string_view name, const std::optional<std::string>& value) {
  // A null value removes the variable.
  SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(*value).c_str() : nullptr);
}

std::optional<fs::path> find_program(std::string_view name) {
  const fs::path file = path_from_utf8(name);
  std::vector<fs::path> folders;
  if (auto dir = current_exe_dir()) folders.push_back(*dir);
  if (auto dir = system_folder(GetSystemDirectoryW)) folders.push_back(*dir);
  if (auto dir = system_folder(GetWindowsDirectoryW)) folders.push_back(*dir);
  if (auto path = env_var("PATH")) {
    std::string_view rest = *path;
    for (;;) {
      const std::size_t semicolon = rest.find(';');
      std::string_view folder = rest.substr(0, semicolon);
      // PATH entries may be quoted; an empty one names no folder.
      if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
        folder = folder.substr(1, folder.size() - 2);
      }
      if (!folder.empty()) folders.push_back(path_from_utf8(folder));
      if (semicolon == std::string_view::npos) break;
      // Past the semicolon; "a;" leaves an empty rest, which adds no folder and ends the loop.
      rest.remove_prefix(semicolon + 1);
    }
  }
  for (const fs::path& folder : folders) {
    if (is_file(folder / file)) return folder / file;
    // A name such as "git" also matches "git.exe"; a name with any extension is tried only as
    // given.
    if (!file.has_extension()) {
      fs::path with_exe = folder / file;
      with_exe += L".exe";
      if (is_file(with_exe)) return with_exe;
    }
  }
  return std::nullopt;
}

}  // namespace quarvelin::platform
