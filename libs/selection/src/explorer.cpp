/*
 * Runs Windows PowerShell with the selection script and turns what it reports into paths or a
 * SelectionError. explorer_selection picks the preferred window text, fills the script and calls
 * run_bridge. run_bridge finds and spawns the program, hands each output pipe to a PipeReader
 * thread and polls until the child exits or the deadline passes. After an exit both readers are
 * joined, and bridge_result maps the exit code and the output lines to the result. Draining both
 * pipes while polling keeps a child that writes a lot to either stream from blocking on a full
 * pipe.
 */
#include "quarvelin/selection/explorer.hpp"

#include <future>
#include <thread>
#include <unordered_set>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::selection {
namespace {

// One pipe read to its end on a thread of its own; its text is the bytes as UTF-8 with
// invalid sequences replaced.
class PipeReader {
 public:
  // The promise moves into the thread and the future stays here, so join() receives whatever the
  // thread delivers. An absent pipe yields the empty text.
  explicit PipeReader(std::optional<platform::ReadPipe> pipe) {
    std::promise<std::string> promise;
    text_ = promise.get_future();
    thread_ = std::thread([pipe = std::move(pipe), promise = std::move(promise)]() mutable {
      try {
        std::string bytes;
        if (pipe) {
          std::string partial;
          auto read = pipe->read_to_end(&partial);
          // If read_to_end fails, the bytes already read into partial are kept instead of being
          // dropped.
          bytes = read ? std::move(read.value()) : std::move(partial);
          pipe->close();
        }
        // Any exception, from the read or from the conversion, is handed to the future rather than
        // ending the thread.
        promise.set_value(platform::utf8_lossy(bytes));
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    });
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  // A reader that was never joined, as when try_wait fails and run_bridge returns early, is
  // detached here. Destroying a joinable std::thread would call std::terminate.
  ~PipeReader() {
    if (thread_.joinable()) thread_.detach();
  }

  // Waits for the reader; one that ended abnormally gives the empty text.
  std::string join() {
    std::string text;
    try {
      // Blocks until the thread has set a value or an exception. Only after that is the thread
      // joined.
      text = text_.get();
    } catch (...) {
    }
    thread_.join();
    return text;
  }

 private:
  std::future<std::string> text_;
  std::thread thread_;
};

}  // namespace

std::string selection_error_text(const SelectionError& error) {
  switch (error.kind) {
    case SelectionErrorKind::Unsupported:
      return "unsupported platform: Explorer selection requires Windows";
    case SelectionErrorKind::Com:
      return "COM failure: " + error.text;
    case SelectionErrorKind::NoSelection:
      return "no Explorer window with a usable selection";
    case SelectionErrorKind::Timeout:
      // Timeout falls through to the final return, which also answers any kind outside the four
      // cases.
      break;
  }
  return "Explorer did not answer in time";
}

// The class name must match exactly, including case, so "cabinetwclass" gives "0". A handle of -5
// becomes "-5".
std::string preferred_window_text(const std::optional<platform::ForegroundWindow>& window) {
  if (window && window->class_name &&
      (*window->class_name == "CabinetWClass" || *window->class_name == "ExploreWClass")) {
    return std::to_string(window->handle);
  }
  return "0";
}

std::vector<std::string> bridge_arguments(std::string_view script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
          "Bypass",     "-Command",        std::string(script)};
}

Result<std::vector<std::filesystem::path>, SelectionError> bridge_result(
    const platform::ExitStatus& status, std::string_view out, std::string_view errors) {
  // Exit code 3 is tested first, so the script's nothing-selected exit is NoSelection even when it
  // printed paths.
  if (status.code == 3) return err(SelectionError::no_selection());
  if (status.code != 0) {
    // Standard error is kept whole, untrimmed, after the code text (for example "Some(1)" or
    // "None").
    return quarvelin::err(
        SelectionError::com("selection bridge failed (code=" + platform::exit_code_text(status) +
                            "): " + std::string(errors)));
  }
  std::vector<std::filesystem::path> paths;
  // The views point into the caller's out buffer, which outlives the loop. The comparison is
  // exact, so "x.zip" and "X.zip" are both kept.
  std::unordered_set<std::string_view> kept;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    const std::string_view line = platform::trim_unicode(out.substr(0, end));
    // With no newline left, the remainder is the last line and the loop ends.
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    if (line.empty() || !kept.insert(line).second) continue;
    paths.push_back(platform::path_from_utf8(line));
  }
  // Output made only of blank or whitespace lines also counts as no selection.
  if (paths.empty()) return err(SelectionError::no_selection());
  return paths;
}

Result<std::vector<std::filesystem::path>, SelectionError> run_bridge(
    std::string_view program, std::string_view script, std::chrono::milliseconds deadline) {
  // The program is looked up before anything is spawned, so a missing program costs no wait.
  const auto found = platform::find_program(program);
  if (!found) return err(SelectionError::com("program not found"));
  platform::Command command;
  command.program = *found;
  command.args = bridge_arguments(script);
  auto child = platform::spawn(command);
  if (!child) return err(SelectionError::com(child.error().text()));

  // Optionals let each reader be created inside the try block and checked afterwards in the catch.
  std::optional<PipeReader> out_reader;
  std::optional<PipeReader> err_reader;
  try {
    // Standard output's reader is started first; if the second constructor throws, only the first
    // reader exists.
    out_reader.emplace(child->take_stdout());
    err_reader.emplace(child->take_stderr());
  } catch (const std::exception& e) {
    // No thread to read with: end the child so that a reader already running sees the end.
    (void)child->kill();
    (void)child->wait();
    // The kill and wait come first, so the pipe is closed and this join cannot block forever.
    if (out_reader) out_reader->join();
    return err(SelectionError::com(e.what()));
  }

  // The steady clock is used so that a change to the wall clock cannot move the deadline.
  const auto give_up_at = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    auto polled = child->try_wait();
    if (!polled) return err(SelectionError::com(polled.error().text()));
    // The child has exited, so both pipes reach their end and both joins return.
    if (const auto& status = polled.value()) {
      const std::string out = out_reader->join();
      const std::string errors = err_reader->join();
      return bridge_result(*status, out, errors);
    }
    // The deadline is checked only after a poll, so a child that exits just before it still has
    // its result read.
    if (std::chrono::steady_clock::now() >= give_up_at) {
      // Once the child is gone its pipes close and the readers end by themselves.
      (void)child->kill();
      (void)child->wait();
      return err(SelectionError::timeout());
    }
    std::this_thread::sleep_for(kBridgePollInterval);
  }
}

Result<std::vector<std::filesystem::path>, SelectionError> explorer_selection() {
  // Off Windows the call returns without starting any process.
  if (!platform::is_windows()) return err(SelectionError::unsupported());
  const std::string preferred = preferred_window_text(platform::foreground_window());
  return run_bridge(kBridgeProgram, selection_script(preferred), kBridgeDeadline);
}

}  // namespace quarvelin::selection
