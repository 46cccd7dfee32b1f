// Helpers of the command tests: scratch folders and files, environment changes undone at the
// end, archives made with the real 7-Zip, and a harness that drives dispatch_command the way
// the page does.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_state.hpp"
#include "quarvelin/host/testing/fake_host.hpp"
#include "quarvelin/test_support/scratch.hpp"

namespace quarvelin::host {
inline void PrintTo(const CommandAnswer& answer, std::ostream* out) {
  *out << (answer.ok ? "resolved " : "rejected ") << answer.body;
}
}  // namespace quarvelin::host

namespace quarvelin::desktop::testing {

using nlohmann::json;
namespace fs = std::filesystem;

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempFolder;
using test_support::write_file;

// The real 7-Zip on PATH ("7z").
fs::path seven_zip();
// Makes a ZIP of the files (relative name -> content; a name ending in "/" is an empty
// folder) with 7-Zip, AES-encrypted with the password when one is given.
void make_zip(const fs::path& archive, const std::map<std::string, std::string>& files,
              const std::optional<std::string>& password = std::nullopt);
// A committed RAR fixture.
std::string rar_fixture(std::string_view name);

// A fake host with an AppState, and the page's way of calling commands.
class Harness {
 public:
  explicit Harness(fs::path prefs_path = "preferences.json",
                   prefs::Preferences prefs = prefs::default_preferences());

  // Dispatches the request; false when dispatch_command did not take the name.
  bool send(std::string name, json args, host::testing::AnswerRecorder& answer);
  // Dispatches and waits for the answer (tasks included). Fails the test when the name is not
  // taken or no answer comes.
  host::CommandAnswer call(std::string name, json args = json::object());

  std::shared_ptr<host::testing::FakeHost> host = std::make_shared<host::testing::FakeHost>();
  std::shared_ptr<AppState> state;
};

host::CommandAnswer ok(std::string body);
host::CommandAnswer rejected(std::string text);

}  // namespace quarvelin::desktop::testing
