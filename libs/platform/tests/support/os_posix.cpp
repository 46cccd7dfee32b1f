#include <sys/socket.h>
#include <unistd.h>

#include "../test_support.hpp"

std::optional<std::int64_t> show_foreground_window(const std::string&) {
  return std::nullopt;
}

SocketPair::SocketPair() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
    ends_[0] = pair[0];
    ends_[1] = pair[1];
  }
}

SocketPair::~SocketPair() {
  for (auto end : ends_) {
    if (end >= 0) ::close(static_cast<int>(end));
  }
}
