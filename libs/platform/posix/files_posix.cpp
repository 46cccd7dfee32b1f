#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "quarvelin/platform/files.hpp"

namespace quarvelin::platform {

Result<void, IoError> OutFile::write_all(std::string_view bytes) {
  if (!is_open()) return err(IoError::from_os(EBADF));
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(native_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last_os_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void, IoError> OutFile::sync() {
  if (!is_open()) return err(IoError::from_os(EBADF));
  if (::fsync(static_cast<int>(native_)) != 0) return err(IoError::last_os_error());
  return {};
}

Result<void, IoError> OutFile::close() {
  if (!is_open()) return {};
  // The descriptor is gone after close() whatever it reports, EINTR included.
  const int rc = ::close(static_cast<int>(std::exchange(native_, kClosed)));
  if (rc != 0 && errno != EINTR) return err(IoError::last_os_error());
  return {};
}

Result<OutFile, IoError> create_new_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(IoError::last_os_error());
  return OutFile(fd);
}

bool is_already_exists(const IoError& error) {
  return error.os_code() == EEXIST;
}

Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return err(IoError::last_os_error());
  return {};
}

bool is_link(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  return entry.is_symlink(ec);
}

IoError io_error_from(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return IoError::from_os(ec.value());
  }
  return IoError::with_message(ec.message());
}

}  // namespace quarvelin::platform
