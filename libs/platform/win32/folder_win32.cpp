#include <windows.h>

#include <utility>

#include "quarvelin/platform/folder_chain.hpp"
#include "quarvelin/platform/folder.hpp"

namespace quarvelin::platform {
namespace {

bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A handle to the folder itself that lets others read, write and delete beside it: it only
// keeps the folder from vanishing under the listing's feet as far as Windows allows.
HANDLE open_directory(const std::filesystem::path& path, bool follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

}  // namespace

struct Folder::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::filesystem::path path;
  ~Impl() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

Folder::Folder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;
Folder::~Folder() = default;

Result<Folder, IoError> Folder::open(const std::filesystem::path& path) {
  auto impl = std::make_unique<Impl>();
  impl->handle = open_directory(path, true);
  if (impl->handle == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  impl->path = path;
  return Folder(std::move(impl));
}

const std::filesystem::path& Folder::path() const noexcept {
  return impl_->path;
}

std::intptr_t Folder::native() const noexcept {
  return reinterpret_cast<std::intptr_t>(impl_->handle);
}

Result<std::optional<EntryInfo>, IoError> Folder::look_up(const std::filesystem::path& name) const {
  const auto path = child_path(impl_->path, name);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    if (is_missing(GetLastError())) return std::optional<EntryInfo>();
    return err(IoError::last_os_error());
  }
  EntryInfo info;
  info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link
              : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::folder
                                                                          : EntryKind::file;
  if (info.kind != EntryKind::folder) {
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  // The identity: the volume's serial number and the file index, read through a handle to
  // the entry itself (a link's own, not its target's).
  HANDLE entry = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION by_handle{};
    if (GetFileInformationByHandle(entry, &by_handle)) {
      info.device = by_handle.dwVolumeSerialNumber;
      info.file_id =
          (static_cast<std::uint64_t>(by_handle.nFileIndexHigh) << 32) | by_handle.nFileIndexLow;
    }
    CloseHandle(entry);
  }
  return std::optional<EntryInfo>(info);
}

Result<Folder, IoError> Folder::open_folder(const std::filesystem::path& name) const {
  auto found = look_up(name);
  if (!found) return err(found.error());
  if (!*found) return err(IoError::from_os(ERROR_PATH_NOT_FOUND));
  if ((*found)->kind != EntryKind::folder) return err(IoError::from_os(ERROR_DIRECTORY));
  auto impl = std::make_unique<Impl>();
  impl->path = child_path(impl_->path, name);
  impl->handle = open_directory(impl->path, false);
  if (impl->handle == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  BY_HANDLE_FILE_INFORMATION opened{};
  if (GetFileInformationByHandle(impl->handle, &opened) &&
      (opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return err(IoError::from_os(ERROR_DIRECTORY));  // swapped for a link meanwhile
  }
  return Folder(std::move(impl));
}

Result<void, IoError> Folder::make_folder(const std::filesystem::path& name,
                                          bool private_folder) const {
  // A private folder has the user's default rights, as every folder the user makes, and is
  // hidden from the file manager.
  const auto path = child_path(impl_->path, name);
  if (!CreateDirectoryW(path.c_str(), nullptr)) return err(IoError::last_os_error());
  if (private_folder) (void)SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  return {};
}

Result<void, IoError> Folder::move(const std::filesystem::path& name, const Folder& to,
                                   const std::filesystem::path& to_name, bool replace) const {
  const auto from = child_path(impl_->path, name);
  const auto target = child_path(to.impl_->path, to_name);
  if (!MoveFileExW(from.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<void, IoError> Folder::remove_file(const std::filesystem::path& name) const {
  const auto path = child_path(impl_->path, name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A link to a folder is a directory entry: it goes with RemoveDirectoryW, which removes
  // the link and leaves its target alone.
  const bool folder_link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!(folder_link ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<void, IoError> Folder::remove_empty_folder(const std::filesystem::path& name) const {
  if (!RemoveDirectoryW(child_path(impl_->path, name).c_str())) {
    return err(IoError::last_os_error());
  }
  return {};
}

bool is_not_found(const IoError& error) {
  return is_missing(static_cast<DWORD>(error.os_code().value_or(0)));
}

Result<DirectoryReader, IoError> Folder::list() const {
  return DirectoryReader::open(*this);
}

bool is_cross_device(const IoError& error) {
  return error.os_code() == ERROR_NOT_SAME_DEVICE;
}

bool is_transient(const IoError& error) {
  const auto code = error.os_code();
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_LOCK_VIOLATION;
}

Result<bool, IoError> Folder::is_own_private_folder(const std::filesystem::path& name) const {
  auto found = look_up(name);
  if (!found) return err(found.error());
  if (!*found) return err(IoError::from_os(ERROR_PATH_NOT_FOUND));
  return (*found)->kind == EntryKind::folder;
}

Result<bool, IoError> Folder::try_lock() const {
  return true;
}

Result<void, IoError> Folder::write_new_file(const std::filesystem::path& name,
                                             std::string_view bytes) const {
  const auto path = child_path(impl_->path, name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) &&
                  written == bytes.size();
  const IoError error = IoError::last_os_error();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(path.c_str());
    return err(error);
  }
  return {};
}

Result<std::string, IoError> Folder::read_file(const std::filesystem::path& name,
                                               std::size_t limit) const {
  const auto path = child_path(impl_->path, name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  std::string out(limit, '\0');
  DWORD read = 0;
  const bool ok = ReadFile(file, out.data(), static_cast<DWORD>(limit), &read, nullptr);
  const IoError error = IoError::last_os_error();
  CloseHandle(file);
  if (!ok) return err(error);
  out.resize(read);
  return out;
}

Result<void, IoError> Folder::copy_file(const std::filesystem::path& name, const Folder& to,
                                        const std::filesystem::path& to_name) const {
  const auto from = child_path(impl_->path, name);
  const auto target = child_path(to.impl_->path, to_name);
  if (!CopyFileExW(from.c_str(), target.c_str(), nullptr, nullptr, nullptr,
                   COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK)) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<std::filesystem::path, IoError> Folder::read_link(const std::filesystem::path&) const {
  return err(IoError::from_os(ERROR_NOT_SUPPORTED));
}

Result<void, IoError> Folder::make_link(const std::filesystem::path&,
                                        const std::filesystem::path&) const {
  return err(IoError::from_os(ERROR_NOT_SUPPORTED));
}

std::filesystem::path Folder::resolved_path() const {
  return impl_->path;
}

std::size_t held_folder_limit() noexcept {
  return SIZE_MAX;
}

std::int64_t current_process_id() noexcept {
  return static_cast<std::int64_t>(GetCurrentProcessId());
}

}  // namespace quarvelin::platform
