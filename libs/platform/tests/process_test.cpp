#include "quarvelin/platform/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "hard_arguments.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;

namespace {

Command child_command(std::vector<std::string> args) {
  Command command;
  command.program = test_child_path();
  command.args = std::move(args);
  return command;
}

Output collect(const Command& command) {
  auto output = run_and_collect(command);
  EXPECT_TRUE(output.ok()) << (output ? "" : output.error().text());
  return output ? std::move(output).value() : Output{};
}

// The expected bytes of the child's "write" mode.
std::string pattern(char base, std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<char>(base + i % 26);
  return bytes;
}

}  // namespace

TEST(Spawn, PassesEveryArgumentUnchanged) {
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), hard_arguments().begin(), hard_arguments().end());
  const Output output = collect(child_command(args));
  EXPECT_EQ(output.status, ExitStatus{0});

  std::vector<std::string> received;
  std::string_view rest = output.stdout_bytes;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    ASSERT_NE(nul, std::string_view::npos);
    received.emplace_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  EXPECT_EQ(received, hard_arguments());
}

TEST(Spawn, RunsTheChildInTheGivenFolder) {
  const TempFolder folder;
  const std::filesystem::path odd = folder.path() / path_from_utf8("my work [\xc3\xa9]");
  std::filesystem::create_directory(odd);
  Command command = child_command({"cwd"});
  command.working_dir = odd;
  const Output output = collect(command);
  EXPECT_EQ(output.status, ExitStatus{0});
  EXPECT_TRUE(std::filesystem::equivalent(path_from_utf8(output.stdout_bytes), odd))
      << output.stdout_bytes;

  command.working_dir = folder.path() / "missing";
  EXPECT_FALSE(spawn(command).ok());
}

TEST(Spawn, ReportsTheExitCode) {
  for (const int code : {0, 1, 2, 7, 255}) {
    const Output output = collect(child_command({"exit", std::to_string(code)}));
    EXPECT_EQ(output.status, ExitStatus{code});
    EXPECT_EQ(output.status.success(), code == 0);
    EXPECT_EQ(output.stdout_bytes, "bye");
    EXPECT_EQ(output.stderr_bytes, "bye");
  }
  // Whether a console window shows cannot be seen here; a child starts either way.
  auto with_window = child_command({"exit", "5"});
  with_window.no_window = false;
  EXPECT_EQ(collect(with_window).status, ExitStatus{5});
}

TEST(Spawn, StandardInputIsTheNullDeviceOrTheGivenBytes) {
  EXPECT_EQ(collect(child_command({"echo"})).stdout_bytes, "");

  auto with_bytes = child_command({"echo"});
  with_bytes.stdin_bytes = std::string("secret\n\0binary\r\n", 16);
  EXPECT_EQ(collect(with_bytes).stdout_bytes, *with_bytes.stdin_bytes);

  // More than any pipe holds: the caller is not blocked while the child reads it back.
  with_bytes.stdin_bytes = pattern('0', 8 << 20);
  const Output large = collect(with_bytes);
  EXPECT_EQ(large.stdout_bytes.size(), with_bytes.stdin_bytes->size());
  EXPECT_TRUE(large.stdout_bytes == *with_bytes.stdin_bytes);
}

TEST(Spawn, InputTheChildNeverReadsHarmsNothing) {
  auto command = child_command({"exit", "4"});
  command.stdin_bytes = pattern('0', 8 << 20);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(collect(command).status, ExitStatus{4});
}

TEST(RunAndCollect, ReadsLargeOutputsWholeAndSeparately) {
  constexpr std::size_t kSize = 4 << 20;
  const Output output =
      collect(child_command({"write", std::to_string(kSize), std::to_string(kSize)}));
  EXPECT_EQ(output.status, ExitStatus{0});
  ASSERT_EQ(output.stdout_bytes.size(), kSize);
  ASSERT_EQ(output.stderr_bytes.size(), kSize);
  EXPECT_TRUE(output.stdout_bytes == pattern('a', kSize));
  EXPECT_TRUE(output.stderr_bytes == pattern('A', kSize));
}

TEST(Spawn, UncapturedStreamsHaveNoPipe) {
  auto command = child_command({"write", "100000", "100000"});
  command.capture_stdout = false;
  command.capture_stderr = false;
  auto child = spawn(command);
  ASSERT_TRUE(child.ok()) << child.error().text();
  EXPECT_FALSE(child->take_stdout());
  EXPECT_FALSE(child->take_stderr());
  // Writing to the null device never blocks, so the child ends by itself.
  EXPECT_EQ(child->wait().value(), ExitStatus{0});

  command.capture_stderr = true;
  const Output output = collect(command);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes.size(), 100000u);
}

TEST(Child, TryWaitBeforeAndAfterExit) {
  auto child = spawn(child_command({"exit", "3"}));
  ASSERT_TRUE(child.ok()) << child.error().text();
  auto out = child->take_stdout();
  ASSERT_TRUE(out);
  EXPECT_FALSE(child->take_stdout());  // taken once only
  // The end of its output comes as the child exits; poll until it has.
  EXPECT_EQ(out->read_to_end().value(), "bye");
  std::optional<ExitStatus> status;
  while (!status) {
    auto polled = child->try_wait();
    ASSERT_TRUE(polled.ok()) << polled.error().text();
    status = *polled;
    std::this_thread::yield();
  }
  EXPECT_EQ(*status, ExitStatus{3});
  EXPECT_EQ(child->try_wait().value(), status);
  EXPECT_EQ(child->wait().value(), *status);
  EXPECT_TRUE(child->kill().ok());  // already exited: no error
}

TEST(Child, KillEndsASleepingChild) {
  auto child = spawn(child_command({"sleep"}));
  ASSERT_TRUE(child.ok()) << child.error().text();
  auto out = child->take_stdout();
  ASSERT_TRUE(out);
  char buffer[16];
  ASSERT_GT(out->read(buffer, sizeof buffer).value_or(0), 0u);  // it is running now
  EXPECT_EQ(child->try_wait().value(), std::nullopt);

  ASSERT_TRUE(child->kill().ok());
  const ExitStatus status = child->wait().value();
  EXPECT_FALSE(status.success());
  // A POSIX signal leaves no exit code.
  if (!is_windows()) {
    EXPECT_EQ(status.code, std::nullopt);
  }
  EXPECT_EQ(exit_code_text(status), is_windows() ? "Some(1)" : "None");
  EXPECT_EQ(child->wait().value(), status);
  EXPECT_TRUE(child->kill().ok());
  EXPECT_EQ(out->read(buffer, sizeof buffer).value_or(99), 0u);  // its output has ended
}

TEST(Spawn, AProgramThatCannotRunIsASpawnError) {
  const TempFolder folder;
  const auto missing = folder.path() / "no-such-program";
  // A file that exists but is no program: not executable here, not an image on Windows.
  const auto not_a_program = folder.path() / (is_windows() ? "data.exe" : "data");
  write_file(not_a_program, "just text\n");

  struct Case {
    std::filesystem::path program;
    std::string text;
  } cases[] = {
      {missing, not_found_text()},
      // ERROR_BAD_EXE_FORMAT, EACCES
      {not_a_program, IoError::from_os(is_windows() ? 193 : 13).text()},
  };
  for (const auto& c : cases) {
    Command command;
    command.program = c.program;
    auto child = spawn(command);
    ASSERT_FALSE(child.ok()) << c.program;
    EXPECT_EQ(child.error().text(), c.text);
    EXPECT_FALSE(run_and_collect(command).ok());
  }
}

// A child started on one thread must not inherit the pipes another thread is setting up:
// a leaked write end would keep that other child's output from ever ending.
TEST(Spawn, ConcurrentSpawnsDoNotInheritEachOthersPipes) {
  std::vector<Child> sleepers;
  std::mutex sleepers_lock;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if (t % 2 == 0) {
          auto command = child_command({"echo"});
          command.stdin_bytes = "ping";
          auto output = run_and_collect(command);
          if (!output || output->stdout_bytes != "ping") ++failures;
        } else {
          auto child = spawn(child_command({"sleep"}));
          if (!child) {
            ++failures;
            continue;
          }
          const std::lock_guard lock(sleepers_lock);
          sleepers.push_back(std::move(child).value());
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (auto& sleeper : sleepers) {
    EXPECT_TRUE(sleeper.kill().ok());
    EXPECT_TRUE(sleeper.wait().ok());
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(ExitCodeText, WritesSomeOrNone) {
  EXPECT_EQ(exit_code_text(ExitStatus{2}), "Some(2)");
  EXPECT_EQ(exit_code_text(ExitStatus{-1073741510}), "Some(-1073741510)");
  EXPECT_EQ(exit_code_text(ExitStatus{std::nullopt}), "None");
}
