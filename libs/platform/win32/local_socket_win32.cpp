#include "quarvelin/platform/local_socket.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::platform {

// Windows has named pipes for this, whose access list decides who may connect; there is no
// socket whose peer could be asked.
Result<bool, IoError> socket_peer_is_current_user(std::intptr_t /*socket*/) {
  return err(IoError::with_message("local sockets are not used on Windows"));
}

std::string current_user_id() {
  return env_var("USERNAME").value_or("user");
}

}  // namespace quarvelin::platform
