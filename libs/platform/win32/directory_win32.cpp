#include <windows.h>

#include <cwchar>

#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/folder.hpp"

namespace quarvelin::platform {
namespace {

bool ends_with_separator(const std::wstring& text) {
  return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

EntryKind kind_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::folder;
  return EntryKind::file;
}

bool is_dot_or_dot_dot(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

}  // namespace

struct DirectoryReader::Impl {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // data holds an entry not handed out yet
  ~Impl() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
};

DirectoryReader::DirectoryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

Result<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& folder) {
  std::wstring pattern = folder.native();
  if (!ends_with_separator(pattern)) pattern += L'\\';
  pattern += L'*';
  auto impl = std::make_unique<Impl>();
  impl->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &impl->data,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (impl->find == INVALID_HANDLE_VALUE) {
    // The root of an empty drive lists nothing at all, not even "." and "..".
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return err(IoError::last_os_error());
  } else {
    impl->pending = true;
  }
  return DirectoryReader(std::move(impl));
}

Result<DirectoryReader, IoError> DirectoryReader::open(const Folder& folder) {
  return open(folder.path());
}

Result<std::optional<DirectoryEntry>, IoError> DirectoryReader::next() {
  for (;;) {
    if (impl_->find == INVALID_HANDLE_VALUE) return std::optional<DirectoryEntry>();
    if (!impl_->pending) {
      if (!FindNextFileW(impl_->find, &impl_->data)) {
        if (GetLastError() == ERROR_NO_MORE_FILES) return std::optional<DirectoryEntry>();
        return err(IoError::last_os_error());
      }
    }
    impl_->pending = false;
    if (is_dot_or_dot_dot(impl_->data.cFileName)) continue;
    return std::optional<DirectoryEntry>(DirectoryEntry{
        std::filesystem::path(impl_->data.cFileName), kind_of(impl_->data.dwFileAttributes)});
  }
}

std::filesystem::path child_path(const std::filesystem::path& folder,
                                 const std::filesystem::path& name) {
  std::wstring text = folder.native();
  if (!text.empty() && !ends_with_separator(text)) text += L'\\';
  text += name.native();
  return std::filesystem::path(std::move(text));
}

bool entry_exists(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quarvelin::platform
