// Local (same-machine) sockets: who is on the other end, where they live, and the lock that
// decides which process listens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// Whether the process at the other end of the connected local socket runs as the same user
// as this one.
Result<bool, IoError> socket_peer_is_current_user(std::intptr_t socket);

// A text that names the user this process runs as (the numeric user id on POSIX, the user
// name on Windows), for names that must differ between users.
std::string current_user_id();

// A folder for this user's socket files that no other user can write: $XDG_RUNTIME_DIR when
// it is set (the session's own folder of the user, mode 0700), else "<name>-<user id>" in the
// user's cache folder ($XDG_CACHE_HOME when it is an absolute path, else ~/.cache), each
// created with mode 0700 when it is missing. That folder of our own must be a folder (not a
// link), owned by this user, and closed to group and others; one that is not is refused with
// a text that says why, and left as it is.
Result<std::filesystem::path, IoError> private_socket_folder(std::string_view name);

// The path of the socket file `name` in the folder, when an address of a local socket can
// hold it; a longer one is refused with a text that says so.
Result<std::filesystem::path, IoError> socket_file_path(const std::filesystem::path& folder,
                                                        std::string_view name);

// An exclusive hold on a lock file. The system lets go of it when the object goes or the
// process ends in any way, so a killed holder leaves nothing behind that blocks the next one;
// the file itself stays.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Whether the path still leads (no link followed) to the locked file; not once that file
  // has been removed or something else put in its place, when a new file at the path could
  // be locked by another.
  bool is_at(const std::filesystem::path& path) const;

 private:
  friend Result<std::optional<FileLock>, IoError> try_lock_file(const std::filesystem::path&);
  explicit FileLock(std::intptr_t native) : native_(native) {}
  std::intptr_t native_;
};

// Takes the lock of the file (created, readable by the user only, when missing) without
// waiting; none while another holder has it.
Result<std::optional<FileLock>, IoError> try_lock_file(const std::filesystem::path& path);

}  // namespace quarvelin::platform
