#include "quarvelin/platform/text.hpp"

namespace quarvelin::platform {

// POSIX paths are bytes; the program treats them as UTF-8.
std::string path_to_utf8(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

bool path_is_unicode(const std::filesystem::path& path) {
  return is_valid_utf8(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace quarvelin::platform
