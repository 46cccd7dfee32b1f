#include <sched.h>

#include "../test_support.hpp"

std::optional<std::int64_t> show_foreground_window(const std::string&) {
  return std::nullopt;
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
