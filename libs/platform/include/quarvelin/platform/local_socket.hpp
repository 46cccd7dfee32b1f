// Local (same-machine) sockets: who is on the other end.
#pragma once

#include <cstdint>
#include <string>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// Whether the process at the other end of the connected local socket runs as the same user
// as this one.
Result<bool, IoError> socket_peer_is_current_user(std::intptr_t socket);

// A text that names the user this process runs as (the numeric user id on POSIX, the user
// name on Windows), for names that must differ between users.
std::string current_user_id();

}  // namespace quarvelin::platform
