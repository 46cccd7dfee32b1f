#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>
#include <vector>

#include "nt_file.hpp"
#include "quarvelin/platform/reparse_tag.hpp"

namespace quarvelin::platform::detail {
namespace {

// The classes of SetFileInformationByHandle that the system's headers only name for newer
// targets than this build's.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// Whether a call failed because the system or the file system does not offer it (older
// Windows, FAT, some network file systems, Wine), not because of the entry.
bool is_unsupported(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
         code == ERROR_INVALID_FUNCTION;
}

IoError last_error() {
  return IoError::last_os_error();
}

bool is_single_name(const std::wstring& name) {
  return name != L"." && name != L".." && name.find_first_of(L"\\/") == std::wstring::npos;
}

Result<void, IoError> set_attributes(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // the times left 0: unchanged
  basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) {
    return err(last_error());
  }
  return {};
}

// A path that a call writes into a buffer of a given size and answers with its length, or
// with the size it needs when the buffer is too small; empty when the call fails.
template <class Call>
std::wstring path_from(Call&& call) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = call(path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
}

// The native form of a full path ("\??\C:\...", "\??\UNC\server\share\..."); empty when
// there is none.
std::wstring native_path(const std::wstring& path) {
  if (path.empty()) return {};
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    return L"\\??\\" + path.substr(4);
  }
  const std::wstring full = path_from([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
  if (full.empty()) return {};
  if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = other.release();
  }
  return *this;
}

Handle::~Handle() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

HANDLE Handle::release() noexcept {
  HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  return handle;
}

namespace {

Result<Handle, IoError> open_relative(HANDLE folder, const std::wstring& text,
                                      const OpenRequest& request) {
  if (text.size() * sizeof(wchar_t) > 0xFFFE) {
    return err(IoError::from_os(ERROR_FILENAME_EXCED_RANGE));
  }
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<wchar_t*>(text.c_str());
  object_name.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder,
                             request.security);
  IO_STATUS_BLOCK status_block{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status = NtCreateFile(
      &handle, request.access | SYNCHRONIZE, &attributes, &status_block, nullptr,
      request.attributes, request.share, request.disposition,
      request.options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return err(IoError::from_os(static_cast<int>(RtlNtStatusToDosError(status))));
  return Handle(handle);
}

}  // namespace

Result<Handle, IoError> open_in(HANDLE folder, const std::filesystem::path& name,
                                const OpenRequest& request) {
  const std::wstring& text = name.native();
  if (text.empty() || !is_single_name(text)) return err(IoError::from_os(ERROR_INVALID_NAME));
  return open_relative(folder, text, request);
}

Result<Handle, IoError> reopen(HANDLE folder, const OpenRequest& request) {
  return open_relative(folder, std::wstring(), request);
}

EntryKind Facts::kind() const noexcept {
  return entry_kind(directory(), (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, reparse_tag);
}

Result<Facts, IoError> facts_of(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry, &info)) return err(last_error());
  Facts facts;
  facts.attributes = info.dwFileAttributes;
  facts.volume = info.dwVolumeSerialNumber;
  facts.file_id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (!facts.directory()) {
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
      return err(last_error());
    }
    facts.reparse_tag = tag.ReparseTag;
  }
  return facts;
}

Result<void, IoError> delete_entry(HANDLE entry, DWORD attributes) {
  // Gone from its folder at once (POSIX semantics) and past the read-only attribute, where
  // the system has that (Windows 10 1809 and later, on NTFS).
  FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                              FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  if (SetFileInformationByHandle(entry, kFileDispositionInfoEx, &ex, sizeof ex)) return {};
  if (!is_unsupported(GetLastError())) return err(last_error());
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    if (auto cleared = set_attributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY); !cleared) {
      return cleared;
    }
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)) {
    return {};
  }
  const IoError error = last_error();
  if (read_only) (void)set_attributes(entry, attributes);
  return err(error);
}

Result<void, IoError> rename_entry(HANDLE entry, HANDLE to, const std::filesystem::path& to_path,
                                   const std::filesystem::path& to_name, bool replace) {
  const std::wstring& name = to_name.native();
  if (name.empty() || !is_single_name(name)) return err(IoError::from_os(ERROR_INVALID_NAME));
  auto rename_to = [&](HANDLE root, const std::wstring& target) -> bool {
    const std::size_t bytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint64_t> buffer((sizeof(FILE_RENAME_INFO) + bytes) / 8 + 1, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = root;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, target.data(), bytes);
    return SetFileInformationByHandle(entry, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size() * 8)) != 0;
  };
  if (rename_to(to, name)) return {};
  if (!is_unsupported(GetLastError())) return err(last_error());
  // No rename relative to a folder handle here: to the folder's full path in the native
  // form, as the system resolves it from the handle now, or else the path it was reached by.
  std::wstring folder = native_path(final_path(to));
  if (folder.empty()) folder = native_path(to_path.native());
  if (folder.empty()) return err(last_error());
  if (folder.back() != L'\\') folder += L'\\';
  if (rename_to(nullptr, folder + name)) return {};
  return err(last_error());
}

std::wstring final_path(HANDLE handle) {
  return path_from([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
}

}  // namespace quarvelin::platform::detail
