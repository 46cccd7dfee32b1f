#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "quarvelin/platform/local_socket.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::platform {
namespace {

constexpr std::intptr_t kNoLock = -1;

IoError not_private(const std::filesystem::path& folder, const std::string& why) {
  return IoError::with_message("the folder " + folder.string() +
                               " is not private to this user: " + why);
}

}  // namespace

Result<bool, IoError> socket_peer_is_current_user(std::intptr_t socket) {
  struct ucred peer {};
  socklen_t length = sizeof(peer);
  if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return err(IoError::last_os_error());
  }
  return peer.uid == ::geteuid();
}

std::string current_user_id() {
  return std::to_string(::geteuid());
}

Result<std::filesystem::path, IoError> private_socket_folder(std::string_view name) {
  if (auto runtime = env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    return std::filesystem::path(*runtime);
  }
  const std::filesystem::path folder = temp_dir() / (std::string(name) + "-" + current_user_id());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return err(IoError::last_os_error());
  }
  // Anyone may have made it first in a shared temporary folder: it must be ours alone.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return err(IoError::last_os_error());
  if (!S_ISDIR(st.st_mode)) return err(not_private(folder, "it is not a folder"));
  if (st.st_uid != ::geteuid()) {
    return err(not_private(folder, "it belongs to user " + std::to_string(st.st_uid)));
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return err(not_private(folder, std::string("its mode is ") + mode + ", not 0700"));
  }
  return folder;
}

FileLock::FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, kNoLock)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  std::swap(native_, other.native_);
  return *this;
}

FileLock::~FileLock() {
  if (native_ != kNoLock) ::close(static_cast<int>(native_));
}

Result<std::optional<FileLock>, IoError> try_lock_file(const std::filesystem::path& path) {
  int fd;
  do {
    // Close-on-exec: a child process must not keep the lock after this one has ended.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(IoError::last_os_error());
  FileLock lock(fd);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    return err(IoError::last_os_error());
  }
  return std::optional<FileLock>(std::move(lock));
}

}  // namespace quarvelin::platform
