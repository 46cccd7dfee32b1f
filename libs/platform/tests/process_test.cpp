#include "quarvelin/platform/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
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

// A child of the command (a mode that ends in sleeping) once it sleeps, with what it wrote
// until then; none, with a failure recorded, when it does not get there.
struct Sleeper {
  Child child;
  std::string said;
};
std::optional<Sleeper> start_sleeper(const Command& command) {
  auto child = spawn(command);
  EXPECT_TRUE(child.ok()) << (child ? "" : child.error().text());
  if (!child) return std::nullopt;
  auto out = child->take_stdout();
  std::string said;
  char buffer[256];
  while (out && said.find("sleeping\n") == std::string::npos) {
    auto n = out->read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    said.append(buffer, *n);
  }
  if (said.find("sleeping\n") != std::string::npos) return Sleeper{std::move(*child), said};
  ADD_FAILURE() << "the child did not get to sleep: " << said;
  (void)child->kill();
  (void)child->wait();
  return std::nullopt;
}

bool gone_within(std::int64_t id, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!process_gone(id)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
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

// The child starts a grandchild that sleeps. Killing the child ends the grandchild with it
// when the child was started in a group of its own, and only then.
TEST(Child, KillEndsTheGroupOfAChildStartedInOne) {
  for (const bool group : {true, false}) {
    SCOPED_TRACE(group ? "in a group of its own" : "in this process's group");
    Command command = child_command({"family"});
    command.new_process_group = group;
    auto started = start_sleeper(command);
    ASSERT_TRUE(started);
    Child* child = &started->child;
    const std::int64_t grandchild = std::stoll(started->said);
    ASSERT_FALSE(process_gone(grandchild));

    ASSERT_TRUE(child->kill().ok());
    EXPECT_FALSE(child->wait().value().success());
    if (group) {
      EXPECT_TRUE(gone_within(grandchild, std::chrono::seconds(10)));
    } else {
      EXPECT_FALSE(process_gone(grandchild));
    }
    EXPECT_TRUE(child->kill().ok());  // collected: nothing is signalled any more
    end_process(grandchild);
  }
}

// A child in a group of its own ends with the process that started it, however that process
// ends: here it is killed. It was started from a thread that has ended since, and lives on
// until then: it ends with the process, not with that thread.
TEST(Child, AGroupEndsWhenTheProcessThatStartedItIsKilled) {
  auto started = start_sleeper(child_command({"family", "group"}));
  ASSERT_TRUE(started);
  const std::int64_t grandchild = std::stoll(started->said);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(process_gone(grandchild)) << "it ended with the thread that started it";

  ASSERT_TRUE(started->child.kill().ok());  // the child alone, as it is in no group
  EXPECT_FALSE(started->child.wait().value().success());
  EXPECT_TRUE(gone_within(grandchild, std::chrono::seconds(10)));
  end_process(grandchild);
}

// Dropping a child neither waits for it nor ends it, in a group of its own or not.
TEST(Child, DroppingAChildLeavesItRunning) {
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group ? "in a group of its own" : "in this process's group");
    auto command = child_command({"sleep"});
    command.new_process_group = group;
    auto started = start_sleeper(command);
    ASSERT_TRUE(started);
    const std::int64_t id = started->child.id();
    started.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(process_gone(id));
    end_process(id);
  }
}

// The thread that stops a child is not the one that waits for it.
TEST(Child, KillFromAnotherThreadEndsAWait) {
  for (const bool group : {false, true}) {
    auto command = child_command({"sleep"});
    command.new_process_group = group;
    auto started = start_sleeper(command);
    ASSERT_TRUE(started);
    Child* child = &started->child;
    std::optional<std::string> kill_error;
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // while the wait blocks
      if (auto killed = child->kill(); !killed) kill_error = killed.error().text();
    });
    const auto status = child->wait();
    killer.join();
    EXPECT_EQ(kill_error, std::nullopt);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_FALSE(status->success());
  }
}

// The folder a descriptor names, wherever it has been moved since it was opened; the
// descriptor wins over a folder path, and a relative program is still found from here.
TEST(Spawn, RunsTheChildInTheFolderOfADescriptor) {
  const TempFolder folder;
  const std::filesystem::path opened = folder.path() / "opened";
  std::filesystem::create_directory(opened);
  const FolderHandle handle(opened);
  Command command = child_command({"cwd"});
  command.working_folder_handle = handle.get().value_or(0);
  if (is_windows()) {
    auto refused = spawn(command);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), IoError::from_os(50));  // ERROR_NOT_SUPPORTED
    return;
  }
  ASSERT_TRUE(handle.get());
  const std::filesystem::path moved = folder.path() / path_from_utf8("moved [\xc3\xa9]");
  std::filesystem::rename(opened, moved);
  command.working_dir = folder.path();
  command.program = std::filesystem::relative(test_child_path());
  ASSERT_TRUE(command.program.is_relative());
  const Output output = collect(command);
  EXPECT_EQ(output.status, ExitStatus{0});
  EXPECT_TRUE(std::filesystem::equivalent(path_from_utf8(output.stdout_bytes), moved))
      << output.stdout_bytes;

  command.working_folder_handle = -1;
  auto refused = spawn(command);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), IoError::from_os(9));  // EBADF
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
