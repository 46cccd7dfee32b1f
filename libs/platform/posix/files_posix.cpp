/*
 * Gives the POSIX side of the file helpers: OutFile writes, syncs and closes a raw descriptor, and
 * create_new_file makes a file that must not exist yet. The other functions rename a file, read
 * its identity and map error codes to IoError. OutFile's methods report EBADF on a closed file,
 * except close, which then does nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "quarvelin/platform/files.hpp"

namespace quarvelin::platform {

Result<void, IoError> OutFile::write_all(std::string_view bytes) {
  if (!is_open()) return err(IoError::from_os(EBADF));
  while (!bytes.empty()) {
    // write may take fewer bytes than given, so the loop goes on with the rest; EINTR is retried.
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
  // The descriptor is marked closed before the call, so a second close does nothing, and an EINTR
  // report counts as success.
  if (rc != 0 && errno != EINTR) return err(IoError::last_os_error());
  return {};
}

Result<OutFile, IoError> create_new_file(const std::filesystem::path& path) {
  int fd;
  do {
    // O_EXCL fails with EEXIST when anything exists at the path, a link included, and
    // is_already_exists recognises that error. The mode 0600 is reduced by the umask.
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
  // rename replaces an existing target in one step; across file systems it fails with EXDEV.
  if (std::rename(from.c_str(), to.c_str()) != 0) return err(IoError::last_os_error());
  return {};
}

Result<FileIdentity, IoError> file_identity(const std::filesystem::path& path, bool follow_links) {
  struct stat st {};
  const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return err(IoError::last_os_error());
  // Times become nanoseconds since the epoch: 1 s and 500 ns give 1000000500. An int64 of
  // nanoseconds reaches to about the year 2262.
  constexpr std::int64_t kBillion = 1000000000;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.file_id = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kBillion + st.st_mtim.tv_nsec;
  identity.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kBillion + st.st_ctim.tv_nsec;
  // With follow_links false a link describes itself, so a link to a folder gives is_folder false.
  identity.is_folder = S_ISDIR(st.st_mode);
  return identity;
}

IoError io_error_from(const std::error_code& ec) {
  // Only the generic and system categories carry an errno value; other codes keep only their
  // message text.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return IoError::from_os(ec.value());
  }
  return IoError::with_message(ec.message());
}

}  // namespace quarvelin::platform
