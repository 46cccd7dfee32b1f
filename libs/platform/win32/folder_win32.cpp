#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "nt_file.hpp"
#include "private_security.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/folder_chain.hpp"
#include "quarvelin/platform/reparse_tag.hpp"

namespace quarvelin::platform {
namespace {

using detail::Handle;
using detail::kShareAll;
using detail::kShareReadWrite;
using detail::OpenRequest;

// Codes the system's headers here do not name.
constexpr DWORD kStoppedOnLink = 681;  // ERROR_STOPPED_ON_SYMLINK
constexpr DWORD kIsAFolder = 336;      // ERROR_DIRECTORY_NOT_SUPPORTED

// What a folder's handle may do: list it, read its attributes, reach what is in it.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE;

bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

DWORD code_of(const IoError& error) {
  return static_cast<DWORD>(error.os_code().value_or(0));
}

EntryInfo info_of(const detail::Facts& facts) {
  return EntryInfo{facts.kind(), facts.volume, facts.file_id, facts.size};
}

// Opens the entry at the name for deleting or renaming it, with the right to clear its
// read-only attribute where the entry grants that.
Result<Handle, IoError> open_to_remove(HANDLE folder, const std::filesystem::path& name,
                                       ULONG options) {
  OpenRequest request{DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN,
                      options};
  auto opened = detail::open_in(folder, name, request);
  if (opened || code_of(opened.error()) != ERROR_ACCESS_DENIED) return opened;
  request.access = DELETE | FILE_READ_ATTRIBUTES;
  return detail::open_in(folder, name, request);
}

// Whether the volume the entry is on keeps rights for what it holds (NTFS does; FAT and some
// network shares do not). Where the system cannot tell, it counts as one that does.
bool keeps_rights(HANDLE entry) {
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(entry, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return true;
  }
  return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// Whether a file made in a folder, and a folder, would inherit any entry of its DACL. To what
// inherits none the system gives its maker's default rights instead (the user's and the
// system's, near enough those of the staging folder), so such an entry is left as it is: an
// empty DACL would shut everybody out. A folder with no DACL at all (which grants everybody
// everything), and one on a volume that keeps no rights, pass nothing down.
struct PassedDown {
  bool to_files = false;
  bool to_folders = false;
};

Result<PassedDown, IoError> passed_down(HANDLE folder) {
  auto reading =
      detail::reopen(folder, OpenRequest{READ_CONTROL, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE});
  if (!reading) return err(reading.error());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(reading->get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) {
    if (!keeps_rights(reading->get())) return PassedDown{};
    return err(IoError::from_os(static_cast<int>(code)));
  }
  PassedDown down;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const BYTE flags = static_cast<const ACE_HEADER*>(ace)->AceFlags;
    down.to_files = down.to_files || (flags & OBJECT_INHERIT_ACE) != 0;
    // A folder keeps an entry for files, to pass it on, unless it is to go no further.
    down.to_folders =
        down.to_folders || (flags & CONTAINER_INHERIT_ACE) != 0 ||
        (flags & (OBJECT_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE)) == OBJECT_INHERIT_ACE;
  }
  LocalFree(descriptor);
  return down;
}

// Gives the entry open on the handle the rights its folder passes on to what is made in it:
// an unprotected DACL with no entries of its own, which the system fills with what the folder
// passes down (UNPROTECTED_DACL_SECURITY_INFORMATION). The owner stays.
Result<void, IoError> take_folder_rights(HANDLE entry) {
  ACL empty{};
  if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return err(IoError::last_os_error());
  const DWORD code = SetSecurityInfo(
      entry, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, &empty, nullptr);
  if (code != ERROR_SUCCESS) return err(IoError::from_os(static_cast<int>(code)));
  return {};
}

// Gives the entry at the name in the folder (the entry itself, a link as the link) the rights
// the folder passes down, where it passes any to such an entry; the entry opened as a folder
// when it is one that took them, for what is in it.
//
// A directory entry is set through a handle opened for MAXIMUM_ALLOWED, for which
// SetSecurityInfo passes nothing on to what is below it: how the system's own passing down
// treats reparse points on the way is not documented, so it never runs; the caller walks the
// folder instead, never through a link. A junction takes the rights for itself alone.
Result<std::optional<Folder>, IoError> inherit_one(const Folder& in, const PassedDown& down,
                                                   const std::filesystem::path& name) {
  auto entry = detail::open_in(
      reinterpret_cast<HANDLE>(in.native()), name,
      OpenRequest{READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0});
  if (!entry) return err(entry.error());
  auto facts = detail::facts_of(entry->get());
  if (!facts) return err(facts.error());
  if (!(facts->directory() ? down.to_folders : down.to_files)) return std::optional<Folder>();
  if (!facts->directory()) {
    auto set = take_folder_rights(entry->get());
    if (!set) return err(set.error());
    return std::optional<Folder>();
  }
  {
    auto whole =
        detail::reopen(entry->get(), OpenRequest{MAXIMUM_ALLOWED, kShareAll, FILE_OPEN, 0});
    if (!whole) return err(whole.error());
    auto set = take_folder_rights(whole->get());
    if (!set) return err(set.error());
  }  // closed before the folder is opened without delete sharing
  if (facts->kind() != EntryKind::folder) return std::optional<Folder>();
  auto opened = in.open_folder(name);
  if (!opened) return err(opened.error());
  return std::optional<Folder>(std::move(opened).value());
}

}  // namespace

// The folder's handle is open without FILE_SHARE_DELETE: while it lives, nobody (this process
// included) can rename or remove the folder.
struct Folder::Impl {
  Handle handle;
  Handle lock;  // taken by try_lock
  std::filesystem::path path;
  // The path for the few calls the system takes only by path: the folder's full path as the
  // system resolved it when it was opened (no link on the way, every name reachable), or the
  // path it was opened by where the system could not tell.
  std::filesystem::path reach;
};

Folder::Folder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;
Folder::~Folder() = default;

Result<Folder, IoError> Folder::open(const std::filesystem::path& path) {
  Handle handle(CreateFileW(path.c_str(), kFolderAccess | SYNCHRONIZE, kShareReadWrite, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return err(IoError::last_os_error());
  auto facts = detail::facts_of(handle.get());
  if (!facts) return err(facts.error());
  if (!facts->directory()) return err(IoError::from_os(ERROR_DIRECTORY));
  auto impl = std::make_unique<Impl>();
  impl->handle = std::move(handle);
  impl->path = path;
  std::wstring resolved = detail::final_path(impl->handle.get());
  impl->reach = resolved.empty() ? path : std::filesystem::path(std::move(resolved));
  return Folder(std::move(impl));
}

const std::filesystem::path& Folder::path() const noexcept {
  return impl_->path;
}

std::intptr_t Folder::native() const noexcept {
  return reinterpret_cast<std::intptr_t>(impl_->handle.get());
}

Result<std::optional<EntryInfo>, IoError> Folder::look_up(const std::filesystem::path& name) const {
  auto opened = detail::open_in(impl_->handle.get(), name, OpenRequest{});
  if (opened) {
    auto facts = detail::facts_of(opened->get());
    if (!facts) return err(facts.error());
    return std::optional<EntryInfo>(info_of(*facts));
  }
  const DWORD code = code_of(opened.error());
  if (is_missing(code)) return std::optional<EntryInfo>();
  if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return err(opened.error());
  // An entry that cannot be opened even to read its attributes (one on its way out, one the
  // system keeps to itself): what the held folder's listing says of it, without its identity.
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(child_path(impl_->reach, name).c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (is_missing(GetLastError())) return std::optional<EntryInfo>();
    return err(IoError::last_os_error());
  }
  FindClose(find);
  EntryInfo info;
  const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.kind = entry_kind(directory, (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                         data.dwReserved0);
  if (!directory) {
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return std::optional<EntryInfo>(info);
}

Result<Folder, IoError> Folder::open_folder(const std::filesystem::path& name) const {
  auto opened =
      detail::open_in(impl_->handle.get(), name,
                      OpenRequest{kFolderAccess, kShareReadWrite, FILE_OPEN, FILE_DIRECTORY_FILE});
  if (!opened) return err(opened.error());
  // Opened itself, not followed: a link at the name, even one swapped in after a look-up, is
  // refused here. A folder with another kind of reparse point (a cloud client's) is a folder.
  auto facts = detail::facts_of(opened->get());
  if (!facts) return err(facts.error());
  if (facts->kind() == EntryKind::link) return err(IoError::from_os(kStoppedOnLink));
  if (!facts->directory()) return err(IoError::from_os(ERROR_DIRECTORY));
  auto impl = std::make_unique<Impl>();
  impl->handle = std::move(opened).value();
  impl->path = child_path(impl_->path, name);
  impl->reach = child_path(impl_->reach, name);
  return Folder(std::move(impl));
}

Result<void, IoError> Folder::make_folder(const std::filesystem::path& name,
                                          bool private_folder) const {
  OpenRequest request{FILE_LIST_DIRECTORY, kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE};
  std::unique_ptr<detail::PrivateSecurity> security;
  if (private_folder) {
    auto made = detail::PrivateSecurity::make();
    if (!made) return err(made.error());
    security = std::move(made).value();
    request.access |= FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    request.attributes = FILE_ATTRIBUTE_HIDDEN;
    request.security = security->descriptor();
  }
  auto created = detail::open_in(impl_->handle.get(), name, request);
  if (!created) return err(created.error());
  if (private_folder) {
    // Hidden from the file manager, where the system did not take the attribute at creation.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(created->get(), FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
      basic = FILE_BASIC_INFO{};
      basic.FileAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
      (void)SetFileInformationByHandle(created->get(), FileBasicInfo, &basic, sizeof basic);
    }
  }
  return {};
}

Result<void, IoError> Folder::move(const std::filesystem::path& name, const Folder& to,
                                   const std::filesystem::path& to_name, bool replace) const {
  auto source =
      detail::open_in(impl_->handle.get(), name,
                      OpenRequest{DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0});
  if (!source) return err(source.error());
  return detail::rename_entry(source->get(), to.impl_->handle.get(), to.impl_->reach, to_name,
                              replace);
}

Result<void, IoError> Folder::remove_file(const std::filesystem::path& name) const {
  auto entry = open_to_remove(impl_->handle.get(), name, 0);
  if (!entry) return err(entry.error());
  auto facts = detail::facts_of(entry->get());
  if (!facts) return err(facts.error());
  // A link to a folder is a directory entry too: it goes here, and what it leads to stays.
  if (facts->kind() == EntryKind::folder) return err(IoError::from_os(kIsAFolder));
  return detail::delete_entry(entry->get(), facts->attributes);
}

Result<void, IoError> Folder::remove_empty_folder(const std::filesystem::path& name) const {
  auto entry = open_to_remove(impl_->handle.get(), name, FILE_DIRECTORY_FILE);
  if (!entry) return err(entry.error());
  auto facts = detail::facts_of(entry->get());
  if (!facts) return err(facts.error());
  if (facts->kind() != EntryKind::folder) return err(IoError::from_os(ERROR_DIRECTORY));
  return detail::delete_entry(entry->get(), facts->attributes);
}

bool is_not_found(const IoError& error) {
  return is_missing(code_of(error));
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
  auto opened =
      detail::open_in(impl_->handle.get(), name,
                      OpenRequest{READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0});
  if (!opened) return err(opened.error());
  auto facts = detail::facts_of(opened->get());
  if (!facts) return err(facts.error());
  if (facts->kind() != EntryKind::folder) return false;
  auto user = detail::current_user_sid();
  if (!user) return err(user.error());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(opened->get(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                     nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return err(IoError::from_os(static_cast<int>(code)));
  const bool own = detail::is_private_to(owner, dacl, user->data());
  LocalFree(descriptor);
  return own;
}

Result<bool, IoError> Folder::try_lock() const {
  if (impl_->lock) return true;
  // A second handle to the folder that asks to write to it and lets others only read: a
  // second such handle, in any process, meets a sharing violation, while opening the folder
  // to work in it (which asks only to read) goes on as before.
  auto lock = detail::reopen(impl_->handle.get(), OpenRequest{FILE_ADD_FILE, FILE_SHARE_READ,
                                                              FILE_OPEN, FILE_DIRECTORY_FILE});
  if (!lock) {
    if (code_of(lock.error()) == ERROR_SHARING_VIOLATION) return false;
    return err(lock.error());
  }
  impl_->lock = std::move(lock).value();
  return true;
}

Result<void, IoError> Folder::write_new_file(const std::filesystem::path& name,
                                             std::string_view bytes) const {
  auto file = detail::open_in(impl_->handle.get(), name,
                              OpenRequest{FILE_WRITE_DATA | DELETE, 0, FILE_CREATE,
                                          FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL});
  if (!file) return err(file.error());
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    const bool wrote = WriteFile(file->get(), bytes.data(), chunk, &written, nullptr) != 0;
    if (!wrote || written == 0) {
      const IoError error = wrote ? IoError::from_os(ERROR_WRITE_FAULT) : IoError::last_os_error();
      (void)detail::delete_entry(file->get(), FILE_ATTRIBUTE_NORMAL);
      return err(error);
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<std::string, IoError> Folder::read_file(const std::filesystem::path& name,
                                               std::size_t limit) const {
  auto file = detail::open_in(impl_->handle.get(), name,
                              OpenRequest{FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                          FILE_OPEN, FILE_NON_DIRECTORY_FILE});
  if (!file) return err(file.error());
  auto facts = detail::facts_of(file->get());
  if (!facts) return err(facts.error());
  if (facts->kind() == EntryKind::link) return err(IoError::from_os(kStoppedOnLink));
  if (facts->directory()) return err(IoError::from_os(kIsAFolder));
  std::string out;
  while (out.size() < limit) {
    const std::size_t at = out.size();
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(limit - at, 1u << 20));
    out.resize(at + chunk);
    DWORD read = 0;
    if (!ReadFile(file->get(), out.data() + at, chunk, &read, nullptr)) {
      return err(IoError::last_os_error());
    }
    out.resize(at + read);
    if (read == 0) break;
  }
  return out;
}

Result<void, IoError> Folder::copy_file(const std::filesystem::path& name, const Folder& to,
                                        const std::filesystem::path& to_name) const {
  // The source is held while the system copies it by its path: not a link, not a folder, and
  // the very entry the path reaches (it cannot be renamed or replaced meanwhile).
  auto source = detail::open_in(impl_->handle.get(), name,
                                OpenRequest{FILE_READ_ATTRIBUTES, kShareReadWrite, FILE_OPEN, 0});
  if (!source) return err(source.error());
  auto facts = detail::facts_of(source->get());
  if (!facts) return err(facts.error());
  if (facts->kind() == EntryKind::link) return err(IoError::from_os(kStoppedOnLink));
  if (facts->directory()) return err(IoError::from_os(kIsAFolder));
  const auto from = child_path(impl_->reach, name);
  Handle by_path(CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!by_path) return err(IoError::last_os_error());
  auto reached = detail::facts_of(by_path.get());
  if (!reached) return err(reached.error());
  if (reached->volume != facts->volume || reached->file_id != facts->file_id) {
    return err(IoError::from_os(ERROR_FILE_INVALID));
  }
  const auto target = child_path(to.impl_->reach, to_name);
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

Result<void, IoError> Folder::inherit_rights(const std::filesystem::path& name) const {
  auto down = passed_down(impl_->handle.get());
  if (!down) return err(down.error());
  auto top = inherit_one(*this, *down, name);
  if (!top) return err(top.error());
  if (!*top) return {};
  // Everything below, each folder before what is in it (whose rights come from the folder's
  // new ones), through the held folders and never through a link. What cannot be given its
  // rights is passed over, and the first such failure is told once the rest is done; what
  // went away meanwhile is no failure.
  std::optional<IoError> failure;
  auto note = [&](const IoError& error) {
    if (!failure && !is_not_found(error)) failure = error;
  };
  struct Level {
    Folder folder;
    PassedDown down;
    DirectoryReader entries;
  };
  std::vector<Level> levels;
  auto enter = [&](Folder folder) {
    auto below = passed_down(reinterpret_cast<HANDLE>(folder.native()));
    if (!below) return note(below.error());
    auto entries = folder.list();
    if (!entries) return note(entries.error());
    levels.push_back(Level{std::move(folder), *below, std::move(entries).value()});
  };
  enter(std::move(**top));
  while (!levels.empty()) {
    Level& level = levels.back();
    auto next = level.entries.next();
    if (!next || !*next) {
      if (!next) note(next.error());
      levels.pop_back();
      continue;
    }
    auto below = inherit_one(level.folder, level.down, (*next)->name);
    if (!below) {
      note(below.error());
    } else if (*below) {
      enter(std::move(**below));
    }
  }
  if (failure) return err(*failure);
  return {};
}

std::filesystem::path Folder::resolved_path() const {
  std::wstring resolved = detail::final_path(impl_->handle.get());
  if (resolved.empty()) return impl_->path;
  return std::filesystem::path(std::move(resolved));
}

std::size_t held_folder_limit() noexcept {
  return SIZE_MAX;
}

std::int64_t current_process_id() noexcept {
  return static_cast<std::int64_t>(GetCurrentProcessId());
}

}  // namespace quarvelin::platform
