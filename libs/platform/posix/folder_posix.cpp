/*
 * Folder holds an open descriptor to a folder plus the path it was reached by, and works relative
 * to that descriptor through the *at calls, so a later rename of a parent does not change which
 * folder is used. Names are entered without following links wherever the call allows it
 * (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW). A move that must not replace its target uses renameat2 and,
 * where that is missing, a link-then-unlink or check-then-rename path. Failures carry errno
 * through IoError::last_os_error, and the is_* functions classify them.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/folder_chain.hpp"

namespace quarvelin::platform {
namespace {

constexpr int kClosed = -1;

int open_flags() {
  // O_DIRECTORY makes opening anything but a folder fail with ENOTDIR.
  return O_RDONLY | O_DIRECTORY | O_CLOEXEC;
}

EntryKind kind_of(mode_t mode) {
  // Callers pass modes from lstat-like calls, so links show as links; sockets, pipes and devices
  // count as files.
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
  // Without the call number, ENOSYS sends move to its fallback.
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

struct Folder::Impl {
  // Stays kClosed until an open succeeds; the destructor closes only real descriptors, so a failed
  // open leaks nothing.
  int fd = kClosed;
  // The path is kept as text for display and for child paths; it does not follow the folder when
  // it is moved, which resolved_path asks the system about instead.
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
  // Unlike open_folder, this follows links, the last part of the path included.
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
    // A missing entry is none, not an error; other failures, such as ENOTDIR, are errors.
    if (errno == ENOENT) return std::optional<EntryInfo>();
    return err(IoError::last_os_error());
  }
  const EntryKind kind = kind_of(st.st_mode);
  return std::optional<EntryInfo>(
      EntryInfo{kind, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                kind == EntryKind::folder ? 0 : static_cast<std::uint64_t>(st.st_size)});
}

Result<Folder, IoError> Folder::open_folder(const std::filesystem::path& name) const {
  auto impl = std::make_unique<Impl>();
  // O_NOFOLLOW: a link at the name fails (ELOOP) instead of being entered.
  impl->fd = ::openat(impl_->fd, name.c_str(), open_flags() | O_NOFOLLOW);
  if (impl->fd < 0) return err(IoError::last_os_error());
  // Built as text from the parent's path, so it stays a display path.
  impl->path = child_path(impl_->path, name);
  return Folder(std::move(impl));
}

Result<void, IoError> Folder::make_folder(const std::filesystem::path& name,
                                          bool private_folder) const {
  // 0700 for a private folder, else 0777, both reduced by the umask; an existing name fails with
  // EEXIST.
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
    // renameat replaces an existing target in one step (for folders only an empty one).
    if (::renameat(from_fd, name.c_str(), to_fd, to_name.c_str()) != 0) {
      return err(IoError::last_os_error());
    }
    return {};
  }
  if (rename_no_replace(from_fd, name.c_str(), to_fd, to_name.c_str()) == 0) return {};
  // EINVAL also comes from file systems without the flag, so both codes take the fallback; EEXIST
  // and others are returned.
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
    // linkat fails with EEXIST when the target exists, so nothing is replaced. When the unlink
    // then fails, the file is left under both names and the error is returned.
    if (::linkat(from_fd, name.c_str(), to_fd, to_name.c_str(), 0) != 0) {
      return err(IoError::last_os_error());
    }
    if (::unlinkat(from_fd, name.c_str(), 0) != 0) return err(IoError::last_os_error());
    return {};
  }
  // Any entry at the target, a dangling link included, gives EEXIST; any failed look-up lets the
  // rename go ahead.
  if (::fstatat(to_fd, to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return err(IoError::from_os(EEXIST));
  }
  if (::renameat(from_fd, name.c_str(), to_fd, to_name.c_str()) != 0) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<void, IoError> Folder::remove_file(const std::filesystem::path& name) const {
  // Without AT_REMOVEDIR this fails on a folder.
  if (::unlinkat(impl_->fd, name.c_str(), 0) != 0) return err(IoError::last_os_error());
  return {};
}

Result<void, IoError> Folder::remove_empty_folder(const std::filesystem::path& name) const {
  // Fails with ENOTEMPTY unless the folder is empty.
  if (::unlinkat(impl_->fd, name.c_str(), AT_REMOVEDIR) != 0) return err(IoError::last_os_error());
  return {};
}

bool is_not_found(const IoError& error) {
  return error.os_code() == ENOENT;
}

bool is_cross_device(const IoError& error) {
  return error.os_code() == EXDEV;
}

bool is_transient(const IoError&) {
  // No error counts as transient on POSIX, so callers that check this never retry.
  return false;
}

Result<DirectoryReader, IoError> Folder::list() const {
  // Each listing reads through its own duplicated descriptor, so several listings of one folder
  // can run.
  return DirectoryReader::open(*this);
}

Result<bool, IoError> Folder::is_own_private_folder(const std::filesystem::path& name) const {
  struct stat st {};
  if (::fstatat(impl_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return err(IoError::last_os_error());
  }
  // Private means a folder owned by the effective user with no group or other bits: 0700 passes,
  // 0750 does not. A link at the name is false, not followed.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

Result<bool, IoError> Folder::try_lock() const {
  // The flock lock belongs to the open file description, so it lasts while this descriptor stays
  // open; LOCK_NB makes a held lock return false at once.
  if (::flock(impl_->fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return err(IoError::last_os_error());
}

Result<void, IoError> Folder::write_new_file(const std::filesystem::path& name,
                                             std::string_view bytes) const {
  const int fd =
      ::openat(impl_->fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return err(IoError::last_os_error());
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it counts as EIO. On any failure the partial
    // file is closed and removed.
    if (n <= 0) {
      const IoError error = n < 0 ? IoError::last_os_error() : IoError::from_os(EIO);
      ::close(fd);
      (void)::unlinkat(impl_->fd, name.c_str(), 0);
      return err(error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return err(IoError::last_os_error());
  return {};
}

Result<std::string, IoError> Folder::read_file(const std::filesystem::path& name,
                                               std::size_t limit) const {
  const int fd = ::openat(impl_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return err(IoError::last_os_error());
  std::string out;
  std::array<char, 4096> buffer;
  // Reads at most limit bytes; a longer file is cut at limit with no error. With limit 10000 the
  // reads ask for 4096, 4096 and 1808 bytes.
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const IoError error = IoError::last_os_error();
      ::close(fd);
      return err(error);
    }
    if (n == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<void, IoError> Folder::copy_file(const std::filesystem::path& name, const Folder& to,
                                        const std::filesystem::path& to_name) const {
  const int in = ::openat(impl_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return err(IoError::last_os_error());
  struct stat st {};
  // Only regular files are copied; anything else gives EINVAL.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const IoError error = S_ISREG(st.st_mode) ? IoError::last_os_error() : IoError::from_os(EINVAL);
    ::close(in);
    return err(error);
  }
  const int to_fd = to.impl_->fd;
  const int out =
      ::openat(to_fd, to_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const IoError error = IoError::last_os_error();
    ::close(in);
    return err(error);
  }
  // Any failure once the target exists closes both files and removes the partial copy.
  auto fail = [&](IoError error) -> Result<void, IoError> {
    ::close(in);
    ::close(out);
    (void)::unlinkat(to_fd, to_name.c_str(), 0);
    return err(std::move(error));
  };
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(IoError::last_os_error());
    if (n == 0) break;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w =
          ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail(w < 0 ? IoError::last_os_error() : IoError::from_os(EIO));
      written += w;
    }
  }
  // Permission bits and times are set after the data, since writing would move the modification
  // time; the owner is not copied.
  const std::array<timespec, 2> times = {st.st_atim, st.st_mtim};
  if (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times.data()) != 0) {
    return fail(IoError::last_os_error());
  }
  ::close(in);
  // A failed close may mean lost data, so the copy is removed.
  if (::close(out) != 0) {
    const IoError error = IoError::last_os_error();
    (void)::unlinkat(to_fd, to_name.c_str(), 0);
    return err(error);
  }
  return {};
}

Result<std::filesystem::path, IoError> Folder::read_link(const std::filesystem::path& name) const {
  // readlinkat cuts a long target without saying so and adds no terminator, so a result that fills
  // the buffer is retried at twice the size: with a size of 4096, a 4096-byte result is read again
  // with 8192.
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(impl_->fd, name.c_str(), target.data(), target.size());
    if (n < 0) return err(IoError::last_os_error());
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(std::move(target));
    }
    target.resize(target.size() * 2);
  }
}

Result<void, IoError> Folder::make_link(const std::filesystem::path& name,
                                        const std::filesystem::path& target) const {
  // The target text is stored as given and not checked; it may dangle, and a relative target
  // resolves from the link's folder.
  if (::symlinkat(target.c_str(), impl_->fd, name.c_str()) != 0) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<void, IoError> Folder::inherit_rights(const std::filesystem::path&) const {
  // There are no inherited rights to apply here, so this succeeds without a change.
  return {};
}

std::filesystem::path Folder::resolved_path() const {
  std::string resolved(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(impl_->fd);
  const ssize_t n = ::readlink(link.c_str(), resolved.data(), resolved.size());
  // /proc/self/fd names the folder where it is now; when that cannot be read, fills the buffer or
  // is not absolute, the stored path is returned.
  if (n <= 0 || static_cast<std::size_t>(n) >= resolved.size() || resolved[0] != '/') {
    return impl_->path;
  }
  resolved.resize(static_cast<std::size_t>(n));
  return std::filesystem::path(std::move(resolved));
}

std::size_t held_folder_limit() noexcept {
  return 32;
}

std::int64_t current_process_id() noexcept {
  return ::getpid();
}

}  // namespace quarvelin::platform
