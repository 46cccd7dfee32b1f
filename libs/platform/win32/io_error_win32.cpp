/*
 * Turns a Windows error code into a UTF-8 message, and builds an IoError from the calling thread's
 * last error code.
 */
#include <windows.h>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::platform {

std::string system_message(int code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // With no system message for the code the text falls back to the number, as "Unknown error 5".
  if (n == 0 || buffer == nullptr) return "Unknown error " + std::to_string(code);
  // n counts wide characters without the terminator; the text is copied before LocalFree releases
  // the system-allocated buffer.
  std::wstring text(buffer, n);
  LocalFree(buffer);
  // The system's messages end with a line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return path_to_utf8(std::filesystem::path(text));
}

IoError IoError::last_os_error() { return from_os(static_cast<int>(GetLastError())); }

}  // namespace quarvelin::platform
