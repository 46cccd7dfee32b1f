/*
 * Lists a folder's entries one at a time through a DIR stream held in Impl, which closes it when
 * the reader is destroyed. A reader opens either from a path or from an open Folder, on a
 * duplicate of that folder's descriptor. next() skips "." and "..", classifies each entry as
 * folder, link or file, and returns none at the end of the listing. child_path joins a folder path
 * and a name as text, and entry_exists checks a path without following a final link.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/folder.hpp"

namespace quarvelin::platform {

struct DirectoryReader::Impl {
  DIR* dir = nullptr;
  ~Impl() {
    if (dir != nullptr) ::closedir(dir);
  }
};

DirectoryReader::DirectoryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

Result<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& folder) {
  auto impl = std::make_unique<Impl>();
  impl->dir = ::opendir(folder.c_str());
  if (impl->dir == nullptr) return err(IoError::last_os_error());
  return DirectoryReader(std::move(impl));
}

Result<DirectoryReader, IoError> DirectoryReader::open(const Folder& folder) {
  // A listing of its own: the descriptor it reads through is a copy of the folder's.
  const int fd = ::fcntl(static_cast<int>(folder.native()), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return err(IoError::last_os_error());
  auto impl = std::make_unique<Impl>();
  // Once fdopendir succeeds, the DIR owns the duplicate and closedir in Impl closes it; when it
  // fails the duplicate is still open, hence the close below.
  impl->dir = ::fdopendir(fd);
  if (impl->dir == nullptr) {
    const IoError error = IoError::last_os_error();
    ::close(fd);
    return err(error);
  }
  ::rewinddir(impl->dir);
  // Duplicated descriptors share one file offset, so the rewinddir above makes the listing start
  // at the first entry even if an earlier listing moved the folder's offset.
  return DirectoryReader(std::move(impl));
}

Result<std::optional<DirectoryEntry>, IoError> DirectoryReader::next() {
  for (;;) {
    // readdir returns null both at the end and on error; only errno tells them apart, so it is
    // cleared first.
    errno = 0;
    const dirent* entry = ::readdir(impl_->dir);
    if (entry == nullptr) {
      if (errno != 0) return err(IoError::last_os_error());
      return std::optional<DirectoryEntry>();
    }
    const char* name = entry->d_name;
    // An empty folder therefore yields none on the first call.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      // Some file systems leave the type out of the listing: one look-up, links not followed.
      struct stat st {};
      // The name is looked up relative to the stream's own descriptor, so it resolves in the
      // listed folder; an entry removed after readdir makes next() fail with that error.
      if (::fstatat(::dirfd(impl_->dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return err(IoError::last_os_error());
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    // Anything that is neither a folder nor a link, sockets and devices included, counts as a
    // file.
    const EntryKind kind = type == DT_DIR   ? EntryKind::folder
                           : type == DT_LNK ? EntryKind::link
                                            : EntryKind::file;
    return std::optional<DirectoryEntry>(DirectoryEntry{std::filesystem::path(name), kind});
  }
}

std::filesystem::path child_path(const std::filesystem::path& folder,
                                 const std::filesystem::path& name) {
  std::string text = folder.native();
  // The parts are joined as text with one slash and nothing normalised: "/a" and "b" give "/a/b",
  // "" and "b" give "b". Unlike path::operator/, an absolute name does not replace the folder.
  if (!text.empty() && text.back() != '/') text += '/';
  text += name.native();
  return std::filesystem::path(std::move(text));
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  // lstat is true for a dangling link and false on any failure, not only when the entry is
  // missing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quarvelin::platform
