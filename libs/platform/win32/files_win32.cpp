/*
 * Gives the Windows side of writing files, reading a file's identity and renaming over a file. An
 * OutFile keeps its HANDLE as an integer in native_, and write_all, sync and close act on it until
 * close sets it to kClosed. create_new_file hands out such a file and fails if the name already
 * exists. file_identity reads the volume, file index, size and times through a handle opened only
 * for attributes. Errors from std::filesystem are turned into Windows codes through
 * windows_code_of, so callers compare the same codes on every path.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "quarvelin/platform/files.hpp"

namespace quarvelin::platform {
namespace {

// native_ stores the HANDLE as an integer; this turns it back.
HANDLE handle_of(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// The Windows error that stands for an errno value of the C runtime or of the C++ library.
int windows_code_of(int errno_value) {
  using std::errc;
  // Built once, on the first call, and then scanned in order. Several errno values share one
  // Windows code, such as permission_denied and operation_not_permitted, which both become
  // ERROR_ACCESS_DENIED, so the mapping cannot be reversed.
  static const std::pair<errc, int> table[] = {
      {errc::no_such_file_or_directory, ERROR_FILE_NOT_FOUND},
      {errc::permission_denied, ERROR_ACCESS_DENIED},
      {errc::operation_not_permitted, ERROR_ACCESS_DENIED},
      {errc::is_a_directory, ERROR_ACCESS_DENIED},
      {errc::file_exists, ERROR_ALREADY_EXISTS},
      {errc::directory_not_empty, ERROR_DIR_NOT_EMPTY},
      {errc::no_space_on_device, ERROR_DISK_FULL},
      {errc::invalid_argument, ERROR_INVALID_PARAMETER},
      {errc::not_a_directory, ERROR_DIRECTORY},
      {errc::cross_device_link, ERROR_NOT_SAME_DEVICE},
      {errc::filename_too_long, ERROR_FILENAME_EXCED_RANGE},
      {errc::too_many_files_open, ERROR_TOO_MANY_OPEN_FILES},
      {errc::too_many_files_open_in_system, ERROR_TOO_MANY_OPEN_FILES},
      {errc::not_enough_memory, ERROR_NOT_ENOUGH_MEMORY},
      {errc::resource_unavailable_try_again, ERROR_NOT_ENOUGH_MEMORY},
      {errc::read_only_file_system, ERROR_WRITE_PROTECT},
      {errc::bad_file_descriptor, ERROR_INVALID_HANDLE},
      {errc::device_or_resource_busy, ERROR_BUSY},
      {errc::io_error, ERROR_IO_DEVICE},
      {errc::interrupted, ERROR_OPERATION_ABORTED},
      {errc::operation_canceled, ERROR_CANCELLED},
      {errc::broken_pipe, ERROR_BROKEN_PIPE},
      {errc::no_such_device, ERROR_DEV_NOT_EXIST},
      {errc::no_such_device_or_address, ERROR_DEV_NOT_EXIST},
      {errc::executable_format_error, ERROR_BAD_FORMAT},
      {errc::argument_list_too_long, ERROR_BAD_ENVIRONMENT},
      {errc::no_child_process, ERROR_WAIT_NO_CHILDREN},
      {errc::bad_address, ERROR_INVALID_ADDRESS},
      {errc::file_too_large, ERROR_FILE_TOO_LARGE},
      {errc::invalid_seek, ERROR_SEEK},
      {errc::too_many_links, ERROR_TOO_MANY_LINKS},
      {errc::no_lock_available, ERROR_LOCK_VIOLATION},
      {errc::resource_deadlock_would_occur, ERROR_POSSIBLE_DEADLOCK},
      {errc::function_not_supported, ERROR_CALL_NOT_IMPLEMENTED},
      {errc::not_supported, ERROR_NOT_SUPPORTED},
      {errc::operation_not_supported, ERROR_NOT_SUPPORTED},
      {errc::too_many_symbolic_link_levels, ERROR_CANT_RESOLVE_FILENAME},
      {errc::value_too_large, ERROR_ARITHMETIC_OVERFLOW},
      {errc::result_out_of_range, ERROR_ARITHMETIC_OVERFLOW},
      {errc::argument_out_of_domain, ERROR_ARITHMETIC_OVERFLOW},
      {errc::illegal_byte_sequence, ERROR_NO_UNICODE_TRANSLATION},
      {errc::timed_out, ERROR_TIMEOUT},
  };
  // The first entry whose value matches gives the code.
  for (const auto& [from, to] : table) {
    if (static_cast<int>(from) == errno_value) return to;
  }
  // Windows' own answer for an operation it has no better word for.
  return ERROR_INVALID_FUNCTION;
}

}  // namespace

// Loops because WriteFile may write less than it was asked to. Each call is capped at 1 GiB (1 <<
// 30 bytes) so the count fits in a DWORD: 3 GiB takes three calls.
Result<void, IoError> OutFile::write_all(std::string_view bytes) {
  // A closed file reports an invalid handle instead of passing kClosed to WriteFile.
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
  // std::exchange marks the file closed before CloseHandle runs, so a failed close still leaves it
  // closed and it is never closed twice.
  if (!CloseHandle(handle_of(std::exchange(native_, kClosed)))) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<OutFile, IoError> create_new_file(const std::filesystem::path& path) {
  // CREATE_NEW fails when the name exists (see is_already_exists). While the file is open, others
  // may read it but not write or delete it.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  return OutFile(reinterpret_cast<std::intptr_t>(h));
}

Result<FileIdentity, IoError> file_identity(const std::filesystem::path& path, bool follow_links) {
  // Attributes only: opens files that others hold open, and folders.
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  // GetLastError is read at once, before the second query or CloseHandle can overwrite it.
  const bool got_info = GetFileInformationByHandle(h, &info) != 0;
  const DWORD info_error = GetLastError();
  // Tried only after the first query succeeds. Its failure is no error: the change time is then 0.
  const bool got_basic =
      got_info && GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
  // Closed before any return, on success and on failure alike.
  CloseHandle(h);
  if (!got_info) return err(IoError::from_os(static_cast<int>(info_error)));
  // Example: high 1 and low 2 give 0x100000002, which is 4294967298.
  auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
  };
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.file_id = join(info.nFileIndexHigh, info.nFileIndexLow);
  identity.size = join(info.nFileSizeHigh, info.nFileSizeLow);
  // A FILETIME, counted in 100-nanosecond ticks since 1601, read as signed.
  identity.modified = static_cast<std::int64_t>(
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  identity.changed = got_basic ? basic.ChangeTime.QuadPart : 0;
  identity.is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return identity;
}

// CREATE_NEW reports ERROR_FILE_EXISTS, while windows_code_of turns errc::file_exists into
// ERROR_ALREADY_EXISTS, so both codes count.
bool is_already_exists(const IoError& error) {
  return error.os_code() == ERROR_FILE_EXISTS || error.os_code() == ERROR_ALREADY_EXISTS;
}

Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  // The target is overwritten if present. With write-through, the call returns only once the move
  // has reached the disk. Across volumes it fails with ERROR_NOT_SAME_DEVICE.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return err(IoError::last_os_error());
  }
  return {};
}

// std::filesystem reports Windows errors in the system category and the C runtime's errno
// values in the generic one; both read as the system's own text, with a Windows code.
IoError io_error_from(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return IoError::from_os(ec.value());
  // Example: a generic ENOENT becomes ERROR_FILE_NOT_FOUND.
  if (ec.category() == std::generic_category())
    return IoError::from_os(windows_code_of(ec.value()));
  // Any other category keeps only its message text and carries no code.
  return IoError::with_message(ec.message());
}

}  // namespace quarvelin::platform
