#include <sched.h>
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

namespace {
cpu_set_t saved_processors;
}  // namespace

bool restrict_to_one_processor() {
  if (sched_getaffinity(0, sizeof saved_processors, &saved_processors) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &saved_processors)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

void restore_processors() {
  sched_setaffinity(0, sizeof saved_processors, &saved_processors);
}
