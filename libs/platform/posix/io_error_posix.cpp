#include <cerrno>
#include <cstring>

#include "quarvelin/platform/io_error.hpp"

namespace quarvelin::platform {

std::string system_message(int code) {
  char buffer[256] = {};
  // GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return message != nullptr ? std::string(message) : std::string("Unknown error");
}

IoError IoError::last_os_error() {
  return from_os(errno);
}

}  // namespace quarvelin::platform
