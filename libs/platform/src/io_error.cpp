/*
 * Builds errors either from an operating system code, whose text ends in "(os error N)", or from a
 * message alone with no code.
 */
#include "quarvelin/platform/io_error.hpp"

namespace quarvelin::platform {

std::string os_error_text(int code) {
  return system_message(code) + " (os error " + std::to_string(code) + ")";
}

IoError IoError::from_os(int code) { return IoError(os_error_text(code), code); }

IoError IoError::with_message(std::string message) {
  return IoError(std::move(message), std::nullopt);
}

}  // namespace quarvelin::platform
