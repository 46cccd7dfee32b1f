#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "process_impl.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/process.hpp"

extern char** environ;

namespace quarvelin::platform {
namespace {

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

// Moves a descriptor above the standard ones, so that placing the child's ends on 0, 1 and 2
// can never overwrite another end (and dup2 always clears close-on-exec).
Result<Fd, IoError> above_standard(Fd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return err(IoError::last_os_error());
  return Fd(moved);
}

// Both ends close-on-exec from the start: a child started by another thread at the same time
// never inherits them.
Result<Pipe, IoError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return err(IoError::last_os_error());
  auto read = above_standard(Fd(fds[0]));
  if (!read) return err(std::move(read).error());
  auto write = above_standard(Fd(fds[1]));
  if (!write) return err(std::move(write).error());
  return Pipe{std::move(*read), std::move(*write)};
}

// Writes to a pipe whose reader may be gone: SIGPIPE is blocked on this thread for the write,
// and one it raised is taken back, so it never reaches the process. Gives the bytes written,
// or -1 with errno set.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t len) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t n;
  do {
    n = ::write(fd, data, len);
  } while (n < 0 && errno == EINTR);
  const int saved = errno;

  if (n < 0 && saved == EPIPE && !was_pending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return n;
}

// Writes from offset on, blocking; ends at the first failure (a child that stopped reading).
void write_rest(Fd fd, const std::string& bytes, std::size_t offset) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  while (offset < bytes.size()) {
    const ssize_t n = write_without_sigpipe(fd.get(), bytes.data() + offset, bytes.size() - offset);
    if (n <= 0) return;
    offset += static_cast<std::size_t>(n);
  }
}

// Feeds the child's standard input: what the pipe takes at once is written here, without
// blocking; the rest goes to a thread of its own, which closes the pipe when done.
Result<void, IoError> feed_stdin(Fd fd, std::string bytes) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return err(IoError::last_os_error());
  }
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const ssize_t n = write_without_sigpipe(fd.get(), bytes.data() + offset, bytes.size() - offset);
    if (n < 0) {
      if (errno == EAGAIN) break;
      return {};  // The child closed its input: it gets nothing more.
    }
    offset += static_cast<std::size_t>(n);
  }
  if (offset == bytes.size()) return {};
  try {
    std::thread(write_rest, std::move(fd), std::move(bytes), offset).detach();
  } catch (const std::system_error& e) {
    return err(io_error_from(e.code()));
  }
  return {};
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child starts with no blocked signals and with SIGPIPE at its default, whatever this
  // process does with them.
  int reset_signals() {
    sigset_t none, pipe_only;
    sigemptyset(&none);
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    int rc = posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &pipe_only);
    return rc == 0 ? add_flags(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) : rc;
  }
  // The child leads a new process group, whose id is its own.
  int new_group() {
    const int rc = posix_spawnattr_setpgroup(&attr_, 0);
    return rc == 0 ? add_flags(POSIX_SPAWN_SETPGROUP) : rc;
  }
  int place(int fd, int target) { return posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  int change_folder(const std::filesystem::path& folder) {
    return posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }
  int change_folder(int folder) { return posix_spawn_file_actions_addfchdir_np(&actions_, folder); }
  int null_device(int target, int mode) {
    return posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", mode, 0);
  }
  int run(pid_t* pid, const char* path, char* const argv[]) {
    return posix_spawn(pid, path, &actions_, &attr_, argv, environ);
  }

 private:
  int add_flags(short flags) {
    short now = 0;
    const int rc = posix_spawnattr_getflags(&attr_, &now);
    return rc == 0 ? posix_spawnattr_setflags(&attr_, static_cast<short>(now | flags)) : rc;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

Result<std::size_t, IoError> ReadPipe::read(char* buffer, std::size_t len) {
  if (!is_open()) return err(IoError::from_os(EBADF));
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(native_), buffer, len);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return err(IoError::last_os_error());
  }
}

void ReadPipe::close() noexcept {
  if (native_ != kClosed) ::close(static_cast<int>(native_));
  native_ = kClosed;
}

Result<void, IoError> await_exit(Child::Impl& impl) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl.pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return err(IoError::last_os_error());
  }
  return {};
}

Result<std::optional<ExitStatus>, IoError> collect_exit(Child::Impl& impl) {
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(impl.pid, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return err(IoError::last_os_error());
  if (r == 0) return std::optional<ExitStatus>();
  // A child ended by a signal has no exit code.
  if (WIFEXITED(raw)) return std::optional<ExitStatus>(ExitStatus{WEXITSTATUS(raw)});
  return std::optional<ExitStatus>(ExitStatus{std::nullopt});
}

Result<void, IoError> terminate(Child::Impl& impl) {
  // Not reaped yet, the child (a zombie at worst) still holds its id and its group's.
  const pid_t target = impl.group ? -impl.pid : impl.pid;
  if (::kill(target, SIGKILL) != 0 && errno != ESRCH) return err(IoError::last_os_error());
  return {};
}

Result<Child, IoError> spawn(const Command& command) {
  std::vector<char*> argv;
  // The program is found before the child changes its folder, as on Windows.
  std::string program = command.program.native();
  const bool elsewhere = command.working_dir || command.working_folder_handle;
  if (elsewhere && command.program.is_relative()) {
    std::error_code ec;
    program = std::filesystem::absolute(command.program, ec).native();
  }
  argv.push_back(program.data());
  std::vector<std::string> args = command.args;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  int rc = setup.reset_signals();
  if (rc == 0 && command.new_process_group) rc = setup.new_group();
  // The folder first: the descriptor is taken before the standard streams are placed, so
  // that it is never one of the numbers they overwrite.
  if (rc == 0 && command.working_folder_handle) {
    rc = setup.change_folder(static_cast<int>(*command.working_folder_handle));
  } else if (rc == 0 && command.working_dir) {
    rc = setup.change_folder(*command.working_dir);
  }
  std::optional<Pipe> in, out, errs;
  // Each standard stream of the child: a pipe of its own, or the null device.
  auto connect = [&](bool piped, std::optional<Pipe>& slot, int target,
                     int mode) -> Result<void, IoError> {
    if (!piped) {
      if (rc == 0) rc = setup.null_device(target, mode);
      return {};
    }
    auto made = make_pipe();
    if (!made) return err(std::move(made).error());
    slot.emplace(std::move(*made));
    const int child_end = target == STDIN_FILENO ? slot->read.get() : slot->write.get();
    if (rc == 0) rc = setup.place(child_end, target);
    return {};
  };
  if (auto r = connect(command.stdin_bytes.has_value(), in, STDIN_FILENO, O_RDONLY); !r) {
    return err(std::move(r).error());
  }
  if (auto r = connect(command.capture_stdout, out, STDOUT_FILENO, O_WRONLY); !r) {
    return err(std::move(r).error());
  }
  if (auto r = connect(command.capture_stderr, errs, STDERR_FILENO, O_WRONLY); !r) {
    return err(std::move(r).error());
  }
  if (rc != 0) return err(IoError::from_os(rc));

  // glibc's posix_spawn reports a failed exec (and a failed file action) as its result.
  pid_t pid = -1;
  rc = setup.run(&pid, program.c_str(), argv.data());
  if (rc != 0) return err(IoError::from_os(rc));

  auto impl = std::make_unique<Child::Impl>();
  impl->pid = pid;
  impl->id = pid;
  impl->group = command.new_process_group;
  if (out) impl->out.emplace(out->read.release());
  if (errs) impl->err.emplace(errs->read.release());
  Child child(std::move(impl));
  // The child's ends now belong to the child alone: without this, reading its output would
  // never see the end.
  out.reset();
  errs.reset();
  if (in) {
    in->read.reset();
    if (auto fed = feed_stdin(std::move(in->write), *command.stdin_bytes); !fed) {
      (void)child.kill();
      (void)child.wait();
      return err(std::move(fed).error());
    }
  }
  return child;
}

}  // namespace quarvelin::platform
