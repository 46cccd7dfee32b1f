#include "quarvelin/platform/local_socket.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::platform {
namespace {

IoError not_used() {
  return IoError::with_message("local sockets are not used on Windows");
}

}  // namespace

// Windows has named pipes for this, whose access list decides who may connect; there is no
// socket whose peer could be asked, no socket file and no folder to keep it in.
Result<bool, IoError> socket_peer_is_current_user(std::intptr_t /*socket*/) {
  return err(not_used());
}

std::string current_user_id() {
  return env_var("USERNAME").value_or("user");
}

Result<std::filesystem::path, IoError> private_socket_folder(std::string_view /*name*/) {
  return err(not_used());
}

Result<std::filesystem::path, IoError> socket_file_path(const std::filesystem::path& /*folder*/,
                                                        std::string_view /*name*/) {
  return err(not_used());
}

FileLock::FileLock(FileLock&& other) noexcept : native_(other.native_) {}
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

bool FileLock::is_at(const std::filesystem::path& /*path*/) const {
  return false;
}

Result<std::optional<FileLock>, IoError> try_lock_file(const std::filesystem::path& /*path*/) {
  return err(not_used());
}

}  // namespace quarvelin::platform
