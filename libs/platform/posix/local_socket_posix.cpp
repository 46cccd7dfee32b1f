#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The user's cache folder (XDG base directories): $XDG_CACHE_HOME when it is an absolute
// path, else ~/.cache; none without a home.
std::optional<std::filesystem::path> cache_folder() {
  if (auto cache = env_var("XDG_CACHE_HOME"); cache && cache->starts_with('/')) return *cache;
  if (auto home = env_var("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".cache";
  }
  return std::nullopt;
}

// Makes the folder and those above it that are missing, for the user alone.
Result<void, IoError> make_folders(const std::filesystem::path& folder) {
  std::filesystem::path path;
  for (const auto& part : folder) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return err(IoError::last_os_error());
  }
  return {};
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
  // Not the shared temporary folder, where any other user could make our folder first.
  const auto cache = cache_folder();
  if (!cache) {
    return err(IoError::with_message("neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor HOME is set"));
  }
  if (auto made = make_folders(*cache); !made.ok()) return err(made.error());
  const std::filesystem::path folder = *cache / (std::string(name) + "-" + current_user_id());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return err(IoError::last_os_error());
  }
  // Found as it was left, by us or by anyone who could write there: it must be ours alone.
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

Result<std::filesystem::path, IoError> socket_file_path(const std::filesystem::path& folder,
                                                        std::string_view name) {
  // Room for the terminating NUL, and for the leading NUL of an abstract name, which
  // local-socket libraries keep free in every address.
  constexpr std::size_t kLongest = sizeof(sockaddr_un::sun_path) - 2;
  std::filesystem::path path = folder / name;
  if (path.native().size() > kLongest) {
    return err(IoError::with_message(
        "the socket path " + path.string() + " is " + std::to_string(path.native().size()) +
        " bytes long, and a socket address holds at most " + std::to_string(kLongest)));
  }
  return path;
}

FileLock::FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, kNoLock)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  std::swap(native_, other.native_);
  return *this;
}

FileLock::~FileLock() {
  if (native_ != kNoLock) ::close(static_cast<int>(native_));
}

bool FileLock::is_at(const std::filesystem::path& path) const {
  struct stat held {};
  struct stat at {};
  return ::fstat(static_cast<int>(native_), &held) == 0 && ::lstat(path.c_str(), &at) == 0 &&
         held.st_dev == at.st_dev && held.st_ino == at.st_ino;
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
