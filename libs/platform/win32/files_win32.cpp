#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "quarvelin/platform/files.hpp"

namespace quarvelin::platform {
namespace {

HANDLE handle_of(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// The Windows error that stands for an errno value from the C runtime.
std::optional<int> windows_code_of(int errno_value) {
  static const std::pair<int, int> table[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENOSPC, ERROR_DISK_FULL},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENOTDIR, ERROR_DIRECTORY},
      {EXDEV, ERROR_NOT_SAME_DEVICE},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EROFS, ERROR_WRITE_PROTECT},
      {EBADF, ERROR_INVALID_HANDLE},
      {EBUSY, ERROR_BUSY},
      {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& [from, to] : table) {
    if (from == errno_value) return to;
  }
  return std::nullopt;
}

}  // namespace

Result<void, IoError> OutFile::write_all(std::string_view bytes) {
  if (!is_open()) return err(IoError::from_os(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_of(native_), bytes.data(), chunk, &written, nullptr)) {
      return err(IoError::last_os_error());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<void, IoError> OutFile::sync() {
  if (!is_open()) return err(IoError::from_os(ERROR_INVALID_HANDLE));
  if (!FlushFileBuffers(handle_of(native_))) return err(IoError::last_os_error());
  return {};
}

Result<void, IoError> OutFile::close() {
  if (!is_open()) return {};
  if (!CloseHandle(handle_of(std::exchange(native_, kClosed)))) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<OutFile, IoError> create_new_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  return OutFile(reinterpret_cast<std::intptr_t>(h));
}

bool is_link(const std::filesystem::directory_entry& entry) {
  const DWORD attributes = GetFileAttributesW(entry.path().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_already_exists(const IoError& error) {
  return error.os_code() == ERROR_FILE_EXISTS || error.os_code() == ERROR_ALREADY_EXISTS;
}

Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return err(IoError::last_os_error());
  }
  return {};
}

// std::filesystem reports Windows errors in the system category and the C runtime's errno
// values in the generic one; both read as the system's own text.
IoError io_error_from(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return IoError::from_os(ec.value());
  if (ec.category() == std::generic_category()) {
    if (auto code = windows_code_of(ec.value())) return IoError::from_os(*code);
  }
  return IoError::with_message(ec.message());
}

}  // namespace quarvelin::platform
