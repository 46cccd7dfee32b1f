// The test helpers that differ per system: POSIX.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "../support.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::archive::testing {

// Needs root. lchown gives the entries and then the root itself to uid and gid 65534, changing
// links rather than their targets. Any failed step or iteration error gives false.
bool give_to_another_user(const fs::path& path) {
  if (::geteuid() != 0) return false;
  constexpr uid_t kNobody = 65534;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
  }
  return !ec && ::lchown(path.c_str(), kNobody, kNobody) == 0;
}

// Reads the inode flags with FS_IOC_GETFLAGS, sets or clears only the immutable bit, and writes
// them back. O_NOFOLLOW refuses a link, and any failing step, such as a file system without flags,
// gives false.
bool set_immutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Only the soft limit changes; the old soft limit is kept for the destructor, and ok stays false
// if either call fails.
DescriptorLimit::DescriptorLimit(std::uint64_t limit) {
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
  old_soft_ = now.rlim_cur;
  now.rlim_cur = limit;
  ok_ = ::setrlimit(RLIMIT_NOFILE, &now) == 0;
}

// Puts the saved soft limit back only when the constructor managed to lower it.
DescriptorLimit::~DescriptorLimit() {
  if (!ok_) return;
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
  now.rlim_cur = old_soft_;
  (void)::setrlimit(RLIMIT_NOFILE, &now);
}

std::optional<MountedRun> run_with_private_mounts(
    const std::string& filter, const std::vector<std::pair<fs::path, std::uint64_t>>& mounts) {
  const auto unshare = platform::find_program("unshare");
  const auto self = platform::current_exe();
  if (::geteuid() != 0 || !unshare || !self) return std::nullopt;
  // unshare runs a shell in the new namespace that mounts the folders, then this program.
  std::string script = "set -e\n";
  // Index 5 is the -c script, filled in last, and "sh" becomes $0. Each path appended after index
  // 6 is therefore shell parameter size - 6.
  std::vector<std::string> args = {"--mount", "--propagation", "private", "/bin/sh", "-c", "",
                                   "sh"};
  // The number is taken before the path is pushed: at size 7 the first mount is $1, and the second
  // is $2.
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const std::string n = std::to_string(args.size() - 6);
    script +=
        "mount -t tmpfs -o size=" + std::to_string(mounts[i].second) + " tmpfs \"$" + n + "\"\n";
    args.push_back(platform::path_to_utf8(mounts[i].first));
  }
  // With two mounts the program is $3 and the filter $4; the script is stored only once every
  // number is known.
  const std::string exe = std::to_string(args.size() - 6);
  script += "exec \"$" + exe + "\" --gtest_also_run_disabled_tests \"--gtest_filter=$" +
            std::to_string(args.size() - 5) + "\"\n";
  args.push_back(platform::path_to_utf8(*self));
  args.push_back(filter);
  args[5] = script;
  platform::Command command;
  command.program = *unshare;
  command.args = args;
  auto ran = platform::run_and_collect(command);
  if (!ran) return std::nullopt;
  MountedRun run;
  run.exit_code = ran->status.code.value_or(-1);
  run.output = ran->stdout_bytes + ran->stderr_bytes;
  // A namespace that cannot be made (no right to mount here) is no failure of the test.
  if (run.exit_code != 0 && run.output.find("[==========]") == std::string::npos)
    return std::nullopt;
  return run;
}

}  // namespace quarvelin::archive::testing
