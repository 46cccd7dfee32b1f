#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
Result<void, IoError> make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return err(IoError::last_os_error());
  auto read = above_standard(Fd(fds[0]));
  if (!read) return err(std::move(read).error());
  auto write = above_standard(Fd(fds[1]));
  if (!write) return err(std::move(write).error());
  pipe = Pipe{std::move(*read), std::move(*write)};
  return {};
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

// Every child is forked by one thread that lives as long as the process: a child's
// parent-death signal comes when the thread that forked it ends, not when the process does.
// The thread blocks every signal, so that no handler of this process can run in a child
// before it has put the signals' default actions back.
class ForkThread {
 public:
  // Runs the work on the thread and returns when it is done; fails when the thread cannot
  // be started.
  static Result<void, IoError> run(const std::function<void()>& work) {
    // Never destroyed: the thread waits on it until the process ends.
    static ForkThread* const thread = new ForkThread;
    return thread->queue(work);
  }

 private:
  struct Job {
    const std::function<void()>* work;
    bool done = false;
  };

  Result<void, IoError> queue(const std::function<void()>& work) {
    std::unique_lock held(lock_);
    if (!started_) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error& e) {
        return err(io_error_from(e.code()));
      }
      started_ = true;
    }
    Job job{&work};
    jobs_.push_back(&job);
    wake_.notify_one();
    done_.wait(held, [&] { return job.done; });
    return {};
  }

  void serve() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    std::unique_lock held(lock_);
    for (;;) {
      wake_.wait(held, [&] { return !jobs_.empty(); });
      Job* job = jobs_.front();
      jobs_.pop_front();
      held.unlock();
      (*job->work)();
      held.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::deque<Job*> jobs_;
  bool started_ = false;
};

// Everything the child does between fork and exec, prepared before the fork: the child
// itself calls async-signal-safe functions only.
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  // The folder to start in: a descriptor (-1: none), else a path (null: this process's).
  int folder = -1;
  const char* folder_path = nullptr;
  // The descriptors to place on 0, 1 and 2; -1 for the null device.
  int streams[3] = {-1, -1, -1};
  bool new_group = false;
  // The child gets SIGKILL when this process ends.
  bool end_with_parent = false;
  // This process's id, taken before the fork.
  pid_t parent = -1;
  // The write end of a close-on-exec pipe, on which a failure before the exec is reported.
  int report = -1;
};

// The child runs on a stack of its own in this process's memory until its exec: code of ours
// that runs there is left out of the sanitizers' checks, whose bookkeeping of stacks and
// exits belongs to this process, and it ends by the system call alone.
#define QUARVELIN_CHILD_SIDE __attribute__((no_sanitize("address", "undefined")))

[[noreturn]] QUARVELIN_CHILD_SIDE void end_child() {
  for (;;)
    ::syscall(SYS_exit_group, 127);
}

[[noreturn]] QUARVELIN_CHILD_SIDE void fail_in_child(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  end_child();
}

// Puts the default action back for every signal this process handles, and for SIGPIPE
// (which it may ignore); signals ignored otherwise stay ignored, as they would across exec.
QUARVELIN_CHILD_SIDE void default_signal_actions() {
  for (int number = 1; number < NSIG; ++number) {
    if (number == SIGKILL || number == SIGSTOP) continue;
    struct sigaction now {};
    // The numbers the C library keeps for itself fail here.
    if (::sigaction(number, nullptr, &now) != 0 || now.sa_handler == SIG_DFL) continue;
    if (now.sa_handler == SIG_IGN && number != SIGPIPE) continue;
    struct sigaction reset {};
    reset.sa_handler = SIG_DFL;
    sigemptyset(&reset.sa_mask);
    ::sigaction(number, &reset, nullptr);
  }
}

QUARVELIN_CHILD_SIDE int place_stream(int fd, int target) {
  if (fd >= 0) return ::dup2(fd, target) < 0 ? errno : 0;  // dup2 clears close-on-exec
  const int null = ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (null < 0) return errno;
  if (null == target) return 0;
  const int placed = ::dup2(null, target);
  const int error = errno;
  ::close(null);
  return placed < 0 ? error : 0;
}

// The child's side of the fork: it never returns.
[[noreturn]] QUARVELIN_CHILD_SIDE void become_child(const ChildPlan& plan) {
  if (plan.end_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(plan.report, errno);
    // The parent ended before the death signal was set: nothing would end this child.
    if (::getppid() != plan.parent) end_child();
  }
  default_signal_actions();
  if (plan.new_group && ::setpgid(0, 0) != 0) fail_in_child(plan.report, errno);
  // The folder first: the descriptor is used before the standard streams are placed, so
  // that it is never one of the numbers they overwrite.
  if (plan.folder >= 0 && ::fchdir(plan.folder) != 0) fail_in_child(plan.report, errno);
  if (plan.folder < 0 && plan.folder_path != nullptr && ::chdir(plan.folder_path) != 0) {
    fail_in_child(plan.report, errno);
  }
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
    if (const int error = place_stream(plan.streams[target], target); error != 0) {
      fail_in_child(plan.report, error);
    }
  }
  // The child starts with no blocked signals, whatever this process blocks.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, environ);
  fail_in_child(plan.report, errno);
}

// A pipe for one standard stream of the child, kept in the slot; gives the child's end.
Result<int, IoError> stream_pipe(std::optional<Pipe>& slot, int target) {
  Pipe& pipe = slot.emplace();
  if (auto made = make_pipe(pipe); !made) return err(std::move(made).error());
  return target == STDIN_FILENO ? pipe.read.get() : pipe.write.get();
}

QUARVELIN_CHILD_SIDE int run_child(void* plan) {
  become_child(*static_cast<const ChildPlan*>(plan));
}

// Forks the child of the plan on the fork thread; gives its id once it runs the program,
// or the failure of the fork, of its set-up or of the exec.
Result<pid_t, IoError> start_child(ChildPlan plan) {
  Pipe report;
  if (auto made = make_pipe(report); !made) return err(std::move(made).error());
  plan.report = report.write.get();
  plan.parent = ::getpid();
  pid_t pid = -1;
  int fork_error = 0;
  auto forked = ForkThread::run([&] {
    // As posix_spawn does: the child shares this process's memory, on a stack of its own,
    // until it runs the program, and the fork thread waits for that. A copy of the memory
    // map would cost in proportion to this process's size, on every start. The child calls
    // no fork handlers and takes no lock; its signal actions are its own.
    constexpr std::size_t kStack = 64 * 1024;
    void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
      fork_error = errno;
      return;
    }
    pid = ::clone(run_child, static_cast<char*>(stack) + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                  &plan);
    fork_error = errno;
    ::munmap(stack, kStack);
  });
  if (!forked) return err(std::move(forked).error());
  if (pid < 0) return err(IoError::from_os(fork_error));
  report.write.reset();
  // Nothing comes when the exec succeeded: it closed the pipe's other end.
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report.read.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return pid;
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return err(IoError::from_os(n == sizeof error ? error : EIO));
}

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

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.new_group = command.new_process_group;
  // A group is this process's own: it ends when this process ends, however that happens.
  plan.end_with_parent = command.new_process_group;
  if (command.working_folder_handle) {
    if (*command.working_folder_handle < 0) return err(IoError::from_os(EBADF));
    plan.folder = static_cast<int>(*command.working_folder_handle);
  } else if (command.working_dir) {
    plan.folder_path = command.working_dir->c_str();
  }
  // Each standard stream of the child: a pipe of its own, or the null device.
  std::optional<Pipe> pipes[3];
  const bool piped[3] = {command.stdin_bytes.has_value(), command.capture_stdout,
                         command.capture_stderr};
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
    if (!piped[target]) continue;
    auto end = stream_pipe(pipes[target], target);
    if (!end) return err(std::move(end).error());
    plan.streams[target] = *end;
  }
  auto& [in, out, errs] = pipes;

  auto started = start_child(plan);
  if (!started) return err(std::move(started).error());
  const pid_t pid = *started;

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
