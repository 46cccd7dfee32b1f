/*
 * Supports the command tests: it builds ZIP archives by running the 7z found on PATH over a
 * scratch folder, locates RAR fixtures, and drives commands through a fake host. Harness registers
 * its shared AppState with the host on construction, so commands dispatched later can reach it.
 * call sends through dispatch_command with an AnswerRecorder and waits for the answer, turning an
 * unknown name or a missing answer into a nonfatal test failure with an empty answer.
 */
#include "support.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/dispatcher.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::desktop::testing {

fs::path seven_zip() {
  auto found = platform::find_program("7z");
  if (!found) throw std::runtime_error("7z is not on PATH");
  return *found;
}

void make_zip(const fs::path& archive, const std::map<std::string, std::string>& files,
              const std::optional<std::string>& password) {
  TempFolder source;
  for (const auto& [name, content] : files) {
    if (name.ends_with('/')) {
      fs::create_directories(source.path() / name);
    } else {
      write_file(source.path() / name, content);
    }
  }
  platform::Command command;
  command.program = seven_zip();
  command.args = {"a", "-tzip", "-bso0", "-bsp0"};
  if (password) {
    // 7-Zip takes the password joined to -p in one argument, and -mem=AES256 picks AES-256 for the
    // ZIP entries.
    command.args.push_back("-p" + *password);
    command.args.push_back("-mem=AES256");
  }
  command.args.push_back(archive.string());
  // The wildcard adds the folder's contents, so entries keep their relative names without the
  // scratch folder's own.
  command.args.push_back((source.path() / "*").string());
  auto run = platform::run_and_collect(command);
  // Fails both when 7z could not be started and when it ran but exited unsuccessfully, reporting
  // stderr in the second case.
  if (!run.ok() || !run.value().status.success()) {
    throw std::runtime_error("7z a failed for " + archive.string() + ": " +
                             (run.ok() ? run.value().stderr_bytes : run.error().text()));
  }
}

std::string rar_fixture(std::string_view name) {
  // Relies on the test data folder being a string literal that the compiler joins to "/rar/".
  return std::string(QUARVELIN_TEST_DATA_DIR "/rar/") + std::string(name);
}

Harness::Harness(fs::path prefs_path, prefs::Preferences prefs)
    : state(std::make_shared<AppState>(std::move(prefs_path), std::move(prefs))) {
  host->states().manage(state);
}

bool Harness::send(std::string name, json args, host::testing::AnswerRecorder& answer) {
  return dispatch_command(host, {std::move(name), std::move(args), answer.responder()});
}

host::CommandAnswer Harness::call(std::string name, json args) {
  host::testing::AnswerRecorder answer;
  // The name is moved into send, so a copy is kept for the failure messages.
  const std::string label = name;
  if (!send(std::move(name), std::move(args), answer)) {
    ADD_FAILURE() << "not a command: " << label;
    return {};
  }
  auto given = answer.wait();
  if (!given) {
    ADD_FAILURE() << "no answer to " << label;
    return {};
  }
  return *given;
}

host::CommandAnswer ok(std::string body) {
  return {true, std::move(body)};
}
host::CommandAnswer rejected(std::string text) {
  return {false, std::move(text)};
}

}  // namespace quarvelin::desktop::testing
