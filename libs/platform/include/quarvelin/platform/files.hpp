// Files the engine makes itself: new files created exclusively and readable by their owner
// only, and atomic replacement of a file by another in the same folder.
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

// Whether a listed entry is itself a link, without following it: a symbolic link, and on
// Windows any reparse point (symbolic links and junctions, which the C++ library there does
// not tell from folders). Costs no look-up on POSIX, where the listing gives the type.
bool is_link(const std::filesystem::directory_entry& entry);

// A std::error_code from std::filesystem as an IoError with the system's text.
IoError io_error_from(const std::error_code& ec);

}  // namespace quarvelin::platform
