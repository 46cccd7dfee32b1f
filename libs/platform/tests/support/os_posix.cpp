/*
 * POSIX side of the test helpers, working on pids, descriptors and the calling thread's affinity.
 * restrict_to_one_processor saves the thread's mask in a file-level set that restore_processors
 * writes back, so a restore only means something after a successful restrict. The window helper
 * has nothing to show here.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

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

bool process_gone(std::int64_t id) {
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  // Without a readable /proc entry, signal 0 decides: only ESRCH, no such process, counts as gone,
  // so a process that exists but refuses the signal is not gone.
  if (!stat) return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
  std::stringstream text;
  text << stat.rdbuf();
  // "ID (NAME) STATE ...": the name may hold anything, the state follows its last ')'.
  const std::string line = text.str();
  const std::size_t close = line.rfind(')');
  // A line with no ')' or nothing two characters after it is taken as gone.
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  const char state = line[close + 2];
  // Z is a zombie not yet collected and X is dead; both count as ended.
  return state == 'Z' || state == 'X';
}

void end_process(std::int64_t id) {
  ::kill(static_cast<pid_t>(id), SIGKILL);
}

FolderHandle::FolderHandle(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) handle_ = fd;
}

FolderHandle::~FolderHandle() {
  if (handle_) ::close(static_cast<int>(*handle_));
}

namespace {
cpu_set_t saved_processors;
}  // namespace

bool restrict_to_one_processor() {
  if (sched_getaffinity(0, sizeof saved_processors, &saved_processors) != 0) return false;
  // Keeps the lowest processor of the saved mask, e.g. {2, 5} gives {2}; an empty mask gives
  // false.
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
