#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "quarvelin/platform/folder.hpp"

namespace quarvelin::platform {
namespace {

constexpr int kClosed = -1;

int open_flags() {
  return O_RDONLY | O_DIRECTORY | O_CLOEXEC;
}

EntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::file;
}

// renameat2 with RENAME_NOREPLACE, through the system call where the C library has no
// wrapper; ENOSYS or EINVAL where the kernel or the file system does not offer it.
int rename_no_replace(int from_fd, const char* from, int to_fd, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, from_fd, from, to_fd, to, 1u /* NOREPLACE */));
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

struct Folder::Impl {
  int fd = kClosed;
  std::filesystem::path path;
  ~Impl() {
    if (fd != kClosed) ::close(fd);
  }
};

Folder::Folder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;
Folder::~Folder() = default;

Result<Folder, IoError> Folder::open(const std::filesystem::path& path) {
  auto impl = std::make_unique<Impl>();
  impl->fd = ::open(path.c_str(), open_flags());
  if (impl->fd < 0) return err(IoError::last_os_error());
  impl->path = path;
  return Folder(std::move(impl));
}

const std::filesystem::path& Folder::path() const noexcept {
  return impl_->path;
}

std::intptr_t Folder::native() const noexcept {
  return impl_->fd;
}

Result<std::optional<EntryInfo>, IoError> Folder::look_up(const std::filesystem::path& name) const {
  struct stat st {};
  if (::fstatat(impl_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<EntryInfo>();
    return err(IoError::last_os_error());
  }
  return std::optional<EntryInfo>(
      EntryInfo{kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint32_t>(st.st_uid),
                static_cast<std::uint32_t>(st.st_mode & 07777)});
}

Result<Folder, IoError> Folder::open_folder(const std::filesystem::path& name) const {
  auto impl = std::make_unique<Impl>();
  // O_NOFOLLOW: a link at the name fails (ELOOP) instead of being entered.
  impl->fd = ::openat(impl_->fd, name.c_str(), open_flags() | O_NOFOLLOW);
  if (impl->fd < 0) return err(IoError::last_os_error());
  impl->path = child_path(impl_->path, name);
  return Folder(std::move(impl));
}

Result<void, IoError> Folder::make_folder(const std::filesystem::path& name,
                                          bool private_folder) const {
  if (::mkdirat(impl_->fd, name.c_str(), private_folder ? 0700 : 0777) != 0) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<void, IoError> Folder::move(const std::filesystem::path& name, const Folder& to,
                                   const std::filesystem::path& to_name, bool replace) const {
  const int from_fd = impl_->fd;
  const int to_fd = to.impl_->fd;
  if (replace) {
    if (::renameat(from_fd, name.c_str(), to_fd, to_name.c_str()) != 0) {
      return err(IoError::last_os_error());
    }
    return {};
  }
  if (rename_no_replace(from_fd, name.c_str(), to_fd, to_name.c_str()) == 0) return {};
  if (errno != ENOSYS && errno != EINVAL) return err(IoError::last_os_error());
  // No renameat2 here: a file is linked at the target, which never replaces anything, and
  // then unlinked at its old name. A folder cannot be linked: it is moved only while the
  // target is free, which leaves a moment in which an entry made meanwhile is replaced when
  // it is an empty folder.
  struct stat st {};
  if (::fstatat(from_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return err(IoError::last_os_error());
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::linkat(from_fd, name.c_str(), to_fd, to_name.c_str(), 0) != 0) {
      return err(IoError::last_os_error());
    }
    if (::unlinkat(from_fd, name.c_str(), 0) != 0) return err(IoError::last_os_error());
    return {};
  }
  if (::fstatat(to_fd, to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return err(IoError::from_os(EEXIST));
  }
  if (::renameat(from_fd, name.c_str(), to_fd, to_name.c_str()) != 0) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<void, IoError> Folder::remove_file(const std::filesystem::path& name) const {
  if (::unlinkat(impl_->fd, name.c_str(), 0) != 0) return err(IoError::last_os_error());
  return {};
}

Result<void, IoError> Folder::remove_empty_folder(const std::filesystem::path& name) const {
  if (::unlinkat(impl_->fd, name.c_str(), AT_REMOVEDIR) != 0) return err(IoError::last_os_error());
  return {};
}

bool is_not_found(const IoError& error) {
  return error.os_code() == ENOENT;
}

Result<DirectoryReader, IoError> Folder::list() const {
  return DirectoryReader::open(*this);
}

bool process_running(std::int64_t id) noexcept {
  if (id <= 0) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::int64_t current_process_id() noexcept {
  return ::getpid();
}

}  // namespace quarvelin::platform
