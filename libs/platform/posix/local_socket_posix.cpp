#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "quarvelin/platform/local_socket.hpp"

namespace quarvelin::platform {

Result<bool, IoError> socket_peer_is_current_user(std::intptr_t socket) {
  struct ucred peer {};
  socklen_t length = sizeof(peer);
  if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return err(IoError::last_os_error());
  }
  return peer.uid == ::geteuid();
}

std::string current_user_id() {
  return std::to_string(::geteuid());
}

}  // namespace quarvelin::platform
