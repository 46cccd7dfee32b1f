// Files the engine makes itself: new files created exclusively and readable by their owner
// only, and atomic replacement of a file by another in the same folder; and the identity of
// a file, to tell whether it is still the one seen before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// A file opened for writing. Move-only; the destructor closes it.
class OutFile {
 public:
  OutFile() = default;
  explicit OutFile(std::intptr_t native) : native_(native) {}
  OutFile(OutFile&& other) noexcept;
  OutFile& operator=(OutFile&& other) noexcept;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  bool is_open() const noexcept { return native_ != kClosed; }
  // Writes every byte (retrying short writes).
  Result<void, IoError> write_all(std::string_view bytes);
  // Flushes to the disk (fsync / FlushFileBuffers).
  Result<void, IoError> sync();
  Result<void, IoError> close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t native_ = kClosed;
};

// Creates a new file; fails (AlreadyExists: EEXIST / ERROR_FILE_EXISTS) when anything is at
// the path. On POSIX the file is created with mode 0600.
Result<OutFile, IoError> create_new_file(const std::filesystem::path& path);
// True when the error is "the file already exists".
bool is_already_exists(const IoError& error);

// Renames from over to, replacing an existing file atomically (rename / MoveFileExW with
// MOVEFILE_REPLACE_EXISTING).
Result<void, IoError> replace_file(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// Writes a whole file atomically: a new temporary file beside it (named after it, created as
// create_new_file does), flushed to the disk, then renamed over the path. The folder must
// exist. On failure the temporary file is removed and what was at the path stays.
Result<void, IoError> write_file_atomically(const std::filesystem::path& path,
                                            std::string_view bytes);

// What tells one file from another, and one state of a file from a later one.
struct FileIdentity {
  std::uint64_t device = 0;   // st_dev; on Windows the volume's serial number
  std::uint64_t file_id = 0;  // st_ino; on Windows the file index
  std::uint64_t size = 0;
  // The times in the system's full resolution: nanoseconds since 1970 on POSIX, 100 ns units
  // since 1601 on Windows. `changed` is the status change time (ctime, ChangeTime), which
  // every write and every change of the other times moves on.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool is_folder = false;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what is at the path; with follow_links false, of a link itself.
Result<FileIdentity, IoError> file_identity(const std::filesystem::path& path, bool follow_links);

// A std::error_code from std::filesystem as an IoError with the system's text.
IoError io_error_from(const std::error_code& ec);

}  // namespace quarvelin::platform
