/*
 * Runs one 7-Zip process and gathers how it ended. It spawns with retries and attaches the child
 * to the live run so it can be killed. Standard error is read on its own thread while standard
 * output goes to an OutputFollower in 8192-byte chunks; then the child's status, the output tail
 * and the error text are collected. Every path out of run_seven_zip after a spawn detaches the
 * child from the run before waiting for it. classify_exit and ended_by_itself then judge that
 * ending.
 */
#include "seven_zip_run.hpp"

#include <array>
#include <future>
#include <system_error>
#include <thread>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/retry.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

constexpr std::size_t kReadChunk = 8192;

ArchiveError io(const platform::IoError& error) {
  return ArchiveError::io(error);
}

// Empty until a test sets it; while it is empty, call_exited_seam does nothing.
std::function<void(const std::filesystem::path&)>& exited_seam() {
  static std::function<void(const std::filesystem::path&)> seam;
  return seam;
}

}  // namespace

void set_exited_seam(std::function<void(const std::filesystem::path&)> seam) {
  exited_seam() = std::move(seam);
}

void call_exited_seam(const std::filesystem::path& output) {
  if (auto& seam = exited_seam()) seam(output);
}

Result<platform::Child, platform::IoError> spawn_with_retry(const platform::Command& command) {
  return retry_three_times([&] { return platform::spawn(command); });
}

// Reads to the end. If reading fails midway, what was read so far is kept and decoded lossily.
std::string drain_stderr(platform::ReadPipe pipe) {
  std::string partial;
  auto all = pipe.read_to_end(&partial);
  pipe.close();
  return platform::utf8_lossy(all ? *all : partial);
}

Result<SevenZipEnd, ArchiveError> run_seven_zip(
    const platform::Command& command, TargetContext context, const ProgressCallback& report,
    const MonotonicClock& clock, std::unordered_set<std::string>* announced, LiveRun& run) {
  auto spawned = spawn_with_retry(command);
  if (!spawned) return err(io(spawned.error()));
  platform::Child child = std::move(spawned).value();
  (void)run.attach(child);
  // Whatever happens below, the child is waited for only once no kill can reach it.
  auto wait_for_child = [&] {
    run.detach();
    return child.wait();
  };

  auto error_pipe = child.take_stderr();
  if (!error_pipe) {
    (void)child.kill();
    (void)wait_for_child();
    return err(ArchiveError::other("7-Zip stderr unavailable"));
  }
  // Reading standard error on its own thread keeps 7-Zip from stalling on a full error pipe while
  // standard output is read here.
  std::packaged_task<std::string()> drain(
      [pipe = std::move(*error_pipe)]() mutable { return drain_stderr(std::move(pipe)); });
  std::future<std::string> stderr_text = drain.get_future();
  std::thread reader;
  try {
    reader = std::thread(std::move(drain));
  } catch (const std::system_error& e) {
    (void)child.kill();
    (void)wait_for_child();
    return err(io(platform::io_error_from(e.code())));
  }

  auto output = child.take_stdout();
  if (!output) {
    (void)child.kill();
    (void)wait_for_child();
    reader.detach();
    return err(ArchiveError::other("7-Zip stdout unavailable"));
  }
  OutputFollower follower(std::move(context), report, clock);
  follower.collect_entries(announced);
  std::array<char, kReadChunk> buffer;
  std::optional<platform::IoError> read_error;
  for (;;) {
    auto n = output->read(buffer.data(), buffer.size());
    if (!n) {
      read_error = n.error();
      break;
    }
    // A read of zero bytes marks the end of the output.
    if (*n == 0) break;
    follower.feed({buffer.data(), *n});
  }
  follower.finish();
  output->close();

  // The child is killed before the wait, so the wait does not depend on 7-Zip ending by itself.
  if (read_error) {
    (void)child.kill();
    (void)wait_for_child();
    reader.join();
    return err(io(*read_error));
  }
  auto status = wait_for_child();
  if (!status) {
    reader.detach();
    return err(io(status.error()));
  }
  reader.join();
  SevenZipEnd end{*status, {}, follower.tail_text()};
  try {
    // get rethrows whatever the reader's task threw.
    end.errors = stderr_text.get();
  } catch (...) {
    // A reader that ended abnormally leaves the text empty.
  }
  return end;
}

// Success passes. Otherwise the detail is standard error, or the output tail when standard error
// is blank. A password error in that detail becomes bad_password, and so does "enter password"
// anywhere in the tail, in any case, when no password was given. Anything else fails with the
// detail.
Result<void, ArchiveError> classify_exit(const SevenZipEnd& end, bool password_given) {
  if (end.status.success()) return {};
  const std::string& detail = platform::is_blank_unicode(end.errors) ? end.tail : end.errors;
  if (looks_like_password_error(detail)) return err(ArchiveError::bad_password());
  if (!password_given &&
      platform::ascii_lower(end.tail).find("enter password") != std::string::npos) {
    return err(ArchiveError::bad_password());
  }
  return err(ArchiveError::failed(detail));
}

bool ended_by_itself(const platform::ExitStatus& status) {
  // True only for exit codes 0, 1 and 2; a status with no code, or any other code, gives false.
  return status.code && (*status.code == 0 || *status.code == 1 || *status.code == 2);
}

}  // namespace quarvelin::archive
