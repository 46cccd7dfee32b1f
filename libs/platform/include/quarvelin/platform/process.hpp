// Child processes: start a program with arguments, standard input from the null device or
// from given bytes over a pipe, standard output and standard error on pipes of their own
// (readable while the child runs), poll without waiting, wait, kill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

struct Command {
  std::filesystem::path program;
  // Texts, each of which reaches the child as one argument, unchanged: UTF-8, converted on
  // Windows and joined by the standard command-line quoting; on POSIX any bytes but NUL.
  std::vector<std::string> args;
  // None: standard input is the null device. Otherwise these bytes are written to a pipe,
  // which is then closed (the child sees end of input after them).
  std::optional<std::string> stdin_bytes;
  // Windows: create the child with CREATE_NO_WINDOW. No effect elsewhere.
  bool no_window = true;
  // Capture standard output / standard error on pipes; otherwise they go to the null device.
  bool capture_stdout = true;
  bool capture_stderr = true;
  // The child's working folder; none: this process's own. A relative program path is taken
  // from this process's folder all the same.
  std::optional<std::filesystem::path> working_dir;
  // POSIX: an open folder descriptor the child starts in (it follows the folder wherever it
  // was moved or renamed); it takes precedence over working_dir, and a relative program path
  // is still taken from this process's folder. The descriptor stays the caller's: it must be
  // open while spawn runs and is not closed. Windows has no such start: spawn fails with
  // ERROR_NOT_SUPPORTED (50) when one is given.
  std::optional<std::intptr_t> working_folder_handle;
  // The child and whatever it starts form a group that kill() ends together, and that
  // ends when this process ends, however it ends (killed included). POSIX: the child leads
  // a new process group of its own, and gets SIGKILL when this process ends (Linux's
  // parent-death signal; what the child starts is the child's to end). Windows: the child
  // runs in a job object of its own, which its descendants join and which kills them all
  // when its last handle closes with this process.
  bool new_process_group = false;
};

struct ExitStatus {
  // The exit code; none when the child ended without one (killed by a POSIX signal).
  std::optional<int> code;
  bool success() const noexcept { return code.has_value() && *code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// "Some(N)" or "None", the way exit codes are written in failure texts.
std::string exit_code_text(const ExitStatus& status);

// The read end of a pipe from a child. Move-only; closed by close() or the destructor.
class ReadPipe {
 public:
  ReadPipe() = default;
  explicit ReadPipe(std::intptr_t native);
  ReadPipe(ReadPipe&& other) noexcept;
  ReadPipe& operator=(ReadPipe&& other) noexcept;
  ReadPipe(const ReadPipe&) = delete;
  ReadPipe& operator=(const ReadPipe&) = delete;
  ~ReadPipe();

  bool is_open() const noexcept { return native_ != kClosed; }
  // Reads up to len bytes; 0 means the end (all write ends closed).
  Result<std::size_t, IoError> read(char* buffer, std::size_t len);
  // Reads until the end; a read error ends the reading and is returned with what was read
  // available through the partial argument.
  Result<std::string, IoError> read_to_end(std::string* partial = nullptr);
  void close() noexcept;

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t native_ = kClosed;
};

// A started child process. Move-only. Dropping it closes its handles; it neither waits for
// nor kills the child (on Windows the job of a group still running stays open until this
// process ends, and ends with it). kill() may be called from one thread while another waits or
// polls.
class Child {
 public:
  struct Impl;
  explicit Child(std::unique_ptr<Impl> impl);
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  std::int64_t id() const noexcept;
  // Takes the pipe out of the child (none when not captured or already taken).
  std::optional<ReadPipe> take_stdout();
  std::optional<ReadPipe> take_stderr();
  // Whether the child has exited, without waiting.
  Result<std::optional<ExitStatus>, IoError> try_wait();
  // Waits for the child to exit (repeated calls give the same status).
  Result<ExitStatus, IoError> wait();
  // Ends the child at once (SIGKILL / TerminateProcess), with its whole group when it was
  // started in one (SIGKILL to the process group / TerminateJobObject). Once the child's exit
  // has been collected (wait, try_wait) it does nothing, so that it never signals an id the
  // system has given to another process since; killing an exited child is no error.
  Result<void, IoError> kill();

 private:
  std::unique_ptr<Impl> impl_;
};

Result<Child, IoError> spawn(const Command& command);

struct Output {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};
// Starts the command and collects both outputs whole (read concurrently, so neither pipe
// can fill up and stall the child), then waits for its exit.
Result<Output, IoError> run_and_collect(const Command& command);

}  // namespace quarvelin::platform
