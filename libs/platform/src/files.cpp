/*
 * Moving an OutFile hands over its native handle and leaves the source closed; assignment and
 * destruction close any held handle and ignore errors.
 */
#include "quarvelin/platform/files.hpp"

#include <utility>

namespace quarvelin::platform {

OutFile::OutFile(OutFile&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    native_ = std::exchange(other.native_, kClosed);
  }
  return *this;
}

OutFile::~OutFile() {
  (void)close();
}

}  // namespace quarvelin::platform
