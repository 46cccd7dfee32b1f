#include <windows.h>

#include <cstdint>
#include <vector>

#include "nt_file.hpp"
#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/folder.hpp"
#include "quarvelin/platform/reparse_tag.hpp"

namespace quarvelin::platform {
namespace {

using detail::Handle;

// Room for several hundred entries a call.
constexpr std::size_t kBufferWords = 64 * 1024 / sizeof(std::uint64_t);

bool ends_with_separator(const std::wstring& text) {
  return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

bool is_dot_or_dot_dot(const std::wstring& name) {
  return name == L"." || name == L"..";
}

}  // namespace

// The entries are read by the handle of the folder, never by its path.
struct DirectoryReader::Impl {
  Handle folder;
  std::vector<std::uint64_t> buffer = std::vector<std::uint64_t>(kBufferWords);
  std::size_t offset = 0;
  bool filled = false;  // the buffer holds entries not handed out yet
  bool done = false;
};

DirectoryReader::DirectoryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirectoryReader::DirectoryReader(DirectoryReader&&) noexcept = default;
DirectoryReader& DirectoryReader::operator=(DirectoryReader&&) noexcept = default;
DirectoryReader::~DirectoryReader() = default;

Result<DirectoryReader, IoError> DirectoryReader::open(const std::filesystem::path& folder) {
  Handle handle(
      CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  detail::kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return err(IoError::last_os_error());
  auto facts = detail::facts_of(handle.get());
  if (!facts) return err(facts.error());
  if (!facts->directory()) return err(IoError::from_os(ERROR_DIRECTORY));
  auto impl = std::make_unique<Impl>();
  impl->folder = std::move(handle);
  return DirectoryReader(std::move(impl));
}

Result<DirectoryReader, IoError> DirectoryReader::open(const Folder& folder) {
  // A handle of its own to the same folder, so that each listing reads from the start.
  auto handle =
      detail::reopen(reinterpret_cast<HANDLE>(folder.native()),
                     detail::OpenRequest{FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                         detail::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE});
  if (!handle) return err(handle.error());
  auto impl = std::make_unique<Impl>();
  impl->folder = std::move(handle).value();
  return DirectoryReader(std::move(impl));
}

Result<std::optional<DirectoryEntry>, IoError> DirectoryReader::next() {
  for (;;) {
    if (!impl_->filled) {
      if (impl_->done) return std::optional<DirectoryEntry>();
      if (!GetFileInformationByHandleEx(impl_->folder.get(), FileFullDirectoryInfo,
                                        impl_->buffer.data(),
                                        static_cast<DWORD>(impl_->buffer.size() * 8))) {
        const DWORD code = GetLastError();
        // The end; or, at the root of an empty drive, nothing at all, not even "." and "..".
        if (code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND) {
          impl_->done = true;
          return std::optional<DirectoryEntry>();
        }
        return err(IoError::from_os(static_cast<int>(code)));
      }
      impl_->filled = true;
      impl_->offset = 0;
    }
    const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(
        reinterpret_cast<const unsigned char*>(impl_->buffer.data()) + impl_->offset);
    if (info->NextEntryOffset == 0) {
      impl_->filled = false;
    } else {
      impl_->offset += info->NextEntryOffset;
    }
    std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
    if (is_dot_or_dot_dot(name)) continue;
    const DWORD attributes = info->FileAttributes;
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A reparse point's tag comes in the place of the size of its extended attributes.
    std::uint32_t tag = reparse ? info->EaSize : 0;
    if (reparse && tag == 0) {
      // Not given by this file system: read from the entry itself.
      auto entry =
          detail::open_in(impl_->folder.get(), std::filesystem::path(name), detail::OpenRequest{});
      if (!entry) return err(entry.error());
      auto facts = detail::facts_of(entry->get());
      if (!facts) return err(facts.error());
      tag = facts->reparse_tag;
    }
    return std::optional<DirectoryEntry>(
        DirectoryEntry{std::filesystem::path(std::move(name)),
                       entry_kind((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, reparse, tag)});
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
