// Entries reached through the handle of the folder that holds them, never by a path: the
// native open relative to a folder handle, and the facts, renames and deletes that go by the
// entry's own handle once it is open.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <filesystem>

#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform::detail {

// A handle closed with the object.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept;
  ~Handle();
  HANDLE get() const noexcept { return handle_; }
  HANDLE release() noexcept;
  explicit operator bool() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Sharing that lets others read and write beside a handle but never delete or rename what it
// is open on.
constexpr ULONG kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenRequest {
  ACCESS_MASK access = FILE_READ_ATTRIBUTES;
  ULONG share = kShareAll;
  ULONG disposition = FILE_OPEN;            // or FILE_CREATE
  ULONG options = 0;                        // FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE
  ULONG attributes = 0;                     // for an entry it creates
  PSECURITY_DESCRIPTOR security = nullptr;  // for an entry it creates; none: inherited
};

// Opens the entry at the name in the folder the handle is open on. The name is one
// component: an empty one, a separator, "." or ".." is an error (ERROR_INVALID_NAME). A
// reparse point at the name is opened itself, never followed; I/O on the handle is
// synchronous.
Result<Handle, IoError> open_in(HANDLE folder, const std::filesystem::path& name,
                                const OpenRequest& request);
// Opens the folder the handle is open on once more, with a handle of its own.
Result<Handle, IoError> reopen(HANDLE folder, const OpenRequest& request);

// What the system says of an open entry.
struct Facts {
  DWORD attributes = 0;
  std::uint32_t reparse_tag = 0;  // 0 unless it is a reparse point
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;
  std::uint64_t size = 0;
  bool directory() const noexcept { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  EntryKind kind() const noexcept;
};
Result<Facts, IoError> facts_of(HANDLE entry);

// Deletes the entry the handle is open on (with DELETE and FILE_WRITE_ATTRIBUTES access), a
// read-only one too: where the system cannot delete past the attribute, the attribute is
// cleared first and put back when the delete still fails.
Result<void, IoError> delete_entry(HANDLE entry, DWORD attributes);

// Renames the entry the handle is open on (with DELETE access) to the name in the folder
// that `to` is open on, which the system may also reach at `to_path`. Without `replace` an
// entry at the target is never replaced; with it a file or link is, in one step, and a
// folder never.
Result<void, IoError> rename_entry(HANDLE entry, HANDLE to, const std::filesystem::path& to_path,
                                   const std::filesystem::path& to_name, bool replace);

// The full path of what the handle is open on, as the system resolves it now, in the
// extended-length form; empty when the system cannot tell.
std::wstring final_path(HANDLE handle);

}  // namespace quarvelin::platform::detail
