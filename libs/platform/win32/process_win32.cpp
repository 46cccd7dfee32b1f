#include <windows.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "process_impl.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/windows_command_line.hpp"
#include "wide.hpp"

namespace quarvelin::platform {
namespace {

// A handle that closes itself.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const noexcept { return h_; }
  HANDLE release() noexcept { return std::exchange(h_, nullptr); }
  void reset() noexcept {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The child's ends of its standard streams (inheritable), and our ends of the pipes.
struct Streams {
  Handle child_in, child_out, child_err;
  Handle our_in, our_out, our_err;
};

constexpr DWORD kPipeSize = 65536;

// A pipe whose one end, the child's, is inheritable. Our end never is, so no other child
// can take it along.
Result<void, IoError> make_pipe(bool child_reads, Handle& child_end, Handle& our_end) {
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, kPipeSize)) return err(IoError::last_os_error());
  Handle r(read), w(write);
  Handle& child = child_reads ? r : w;
  if (!SetHandleInformation(child.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return err(IoError::last_os_error());
  }
  child_end = std::move(child);
  our_end = std::move(child_reads ? w : r);
  return {};
}

Result<void, IoError> open_null(bool child_reads, Handle& child_end) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h =
      CreateFileW(L"NUL", child_reads ? GENERIC_READ : GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(IoError::last_os_error());
  child_end = Handle(h);
  return {};
}

Result<void, IoError> connect(bool piped, bool child_reads, Handle& child_end, Handle& our_end) {
  return piped ? make_pipe(child_reads, child_end, our_end) : open_null(child_reads, child_end);
}

void write_all_to_pipe(HANDLE pipe, const std::string& bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1 << 20));
    DWORD written = 0;
    // A child that closed its input (or exited) ends the writing.
    if (!WriteFile(pipe, bytes.data() + offset, chunk, &written, nullptr) || written == 0) return;
    offset += written;
  }
}

// Feeds the child's standard input and closes the pipe. A few bytes fit into the empty pipe
// at once; more go to a thread of its own, so that the caller is never blocked by a child
// that reads slowly or not at all.
Result<void, IoError> feed_stdin(Handle pipe, std::string bytes) {
  constexpr std::size_t kAtOnce = 4096;
  if (bytes.size() <= kAtOnce) {
    write_all_to_pipe(pipe.get(), bytes);
    return {};
  }
  try {
    std::thread([pipe = std::move(pipe), bytes = std::move(bytes)] {
      write_all_to_pipe(pipe.get(), bytes);
    }).detach();
  } catch (const std::system_error& e) {
    return err(io_error_from(e.code()));
  }
  return {};
}

// The attribute list that limits what the child inherits to the given handles.
class HandleList {
 public:
  HandleList() = default;
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }

  Result<void, IoError> init(std::vector<HANDLE> handles) {
    handles_ = std::move(handles);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return err(IoError::last_os_error());
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return err(IoError::last_os_error());
    }
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

Result<std::size_t, IoError> ReadPipe::read(char* buffer, std::size_t len) {
  if (!is_open()) return err(IoError::from_os(ERROR_INVALID_HANDLE));
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(len, 1u << 30));
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(native_), buffer, want, &got, nullptr)) {
    // Every write end closed: the end of the data.
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return err(IoError::last_os_error());
  }
  return static_cast<std::size_t>(got);
}

void ReadPipe::close() noexcept {
  if (native_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = kClosed;
}

Result<void, IoError> await_exit(Child::Impl& impl) {
  if (WaitForSingleObject(impl.process, INFINITE) != WAIT_OBJECT_0) {
    return err(IoError::last_os_error());
  }
  return {};
}

Result<std::optional<ExitStatus>, IoError> collect_exit(Child::Impl& impl) {
  const DWORD r = WaitForSingleObject(impl.process, 0);
  if (r == WAIT_TIMEOUT) return std::optional<ExitStatus>();
  if (r != WAIT_OBJECT_0) return err(IoError::last_os_error());
  DWORD code = 0;
  if (!GetExitCodeProcess(impl.process, &code)) return err(IoError::last_os_error());
  // Windows exit codes are 32-bit values, shown signed (0xC000013A is -1073741510).
  return std::optional<ExitStatus>(ExitStatus{static_cast<int>(code)});
}

Result<void, IoError> terminate(Child::Impl& impl) {
  // A job ends with every process in it, also those the child has started.
  const BOOL ended =
      impl.job != nullptr ? TerminateJobObject(impl.job, 1) : TerminateProcess(impl.process, 1);
  if (ended) return {};
  const DWORD error = GetLastError();
  // Terminating a process that has exited already fails with "access denied".
  if (WaitForSingleObject(impl.process, 0) == WAIT_OBJECT_0) return {};
  return err(IoError::from_os(static_cast<int>(error)));
}

Result<Child, IoError> spawn(const Command& command) {
  // A child cannot be started in a folder given by a handle here; the folder goes by path.
  if (command.working_folder_handle) return err(IoError::from_os(ERROR_NOT_SUPPORTED));
  // The job exists before the child, which starts suspended and joins it before it runs a
  // single instruction, so that whatever it starts is in the job too.
  Handle job;
  if (command.new_process_group) {
    job = Handle(CreateJobObjectW(nullptr, nullptr));
    if (job.get() == nullptr) return err(IoError::last_os_error());
    // The group is this process's own: when its last handle closes, as this process ends
    // however it ends, whatever still runs in it is killed.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      return err(IoError::last_os_error());
    }
  }
  Streams s;
  if (auto r = connect(command.stdin_bytes.has_value(), true, s.child_in, s.our_in); !r) {
    return err(std::move(r).error());
  }
  if (auto r = connect(command.capture_stdout, false, s.child_out, s.our_out); !r) {
    return err(std::move(r).error());
  }
  if (auto r = connect(command.capture_stderr, false, s.child_err, s.our_err); !r) {
    return err(std::move(r).error());
  }

  // Only the child's three ends are inherited, however many inheritable handles other
  // threads hold at this moment.
  HandleList inherit;
  if (auto r = inherit.init({s.child_in.get(), s.child_out.get(), s.child_err.get()}); !r) {
    return err(std::move(r).error());
  }
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = s.child_in.get();
  info.StartupInfo.hStdOutput = s.child_out.get();
  info.StartupInfo.hStdError = s.child_err.get();
  info.lpAttributeList = inherit.get();

  const std::wstring application = command.program.native();
  std::wstring line = to_wide(windows_command_line(path_to_utf8(command.program), command.args));
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (command.no_window) flags |= CREATE_NO_WINDOW;
  if (job.get() != nullptr) flags |= CREATE_SUSPENDED;
  const std::wstring folder = command.working_dir ? command.working_dir->native() : L"";
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      command.working_dir ? folder.c_str() : nullptr, &info.StartupInfo, &pi)) {
    return err(IoError::last_os_error());
  }
  Handle thread(pi.hThread);
  if (job.get() != nullptr) {
    if (!AssignProcessToJobObject(job.get(), pi.hProcess) ||
        ResumeThread(thread.get()) == DWORD(-1)) {
      const IoError failed = IoError::last_os_error();
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hProcess);
      return err(failed);
    }
  }
  thread.reset();

  auto impl = std::make_unique<Child::Impl>();
  impl->process = pi.hProcess;
  impl->job = job.release();
  impl->id = pi.dwProcessId;
  if (s.our_out.get() != nullptr) {
    impl->out.emplace(reinterpret_cast<std::intptr_t>(s.our_out.release()));
  }
  if (s.our_err.get() != nullptr) {
    impl->err.emplace(reinterpret_cast<std::intptr_t>(s.our_err.release()));
  }
  Child child(std::move(impl));
  // The child's ends now belong to the child alone: without this, reading its output would
  // never see the end.
  s.child_in.reset();
  s.child_out.reset();
  s.child_err.reset();
  if (command.stdin_bytes) {
    if (auto fed = feed_stdin(std::move(s.our_in), *command.stdin_bytes); !fed) {
      (void)child.kill();
      (void)child.wait();
      return err(std::move(fed).error());
    }
  }
  return child;
}

}  // namespace quarvelin::platform
