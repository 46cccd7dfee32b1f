/*
 * Tests the command dispatcher through the Harness helper. They check that command names must
 * match exactly and that arguments of the wrong type are rejected before a command's body runs.
 * They cover saving preferences and registering the hotkey, including a failed save and a poisoned
 * lock. Dispatch without application state, cancel_inspect, open_path and get_selection are also
 * tested. send reports whether a command was taken, while call returns its answer, which is
 * compared with ok or rejected.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quarvelin/preferences/preferences.hpp"
#include "quarvelin/selection/items.hpp"
#include "support.hpp"

namespace quarvelin::desktop::testing {
namespace {

// The preferences a fresh harness answers; the get_preferences checks and the failed-save test
// compare against this set.
const char* kDefaultsJson = R"({"hotkey":"Alt+E","start_with_windows":false,"conflict":"rename",)"
                            R"("multi_routing":"each_own_subfolder","theme":"system"})";

// Every field differs from kDefaultsJson, so any stored value shows that it came from this set.
json other_prefs() {
  return {{"hotkey", "Ctrl+Shift+K"},
          {"start_with_windows", true},
          {"conflict", "skip"},
          {"multi_routing", "custom"},
          {"theme", "dark"}};
}

TEST(Dispatch, NamesMatchByteForByte) {
  Harness harness;
  // None of these names is taken: not one differing in letter case, not one with a leading or
  // trailing space or newline, not a prefix, not the empty name and not a plugin-style name. send
  // returns false and no answer is recorded.
  for (const char* name : {"get_Preferences", "get_preferences ", " get_preferences", "get_pref",
                           "", "open_path\n", "plugin:opener|open"}) {
    host::testing::AnswerRecorder answer;
    EXPECT_FALSE(harness.send(name, json::object(), answer)) << name;
    EXPECT_FALSE(answer.answer()) << name;
  }
  // Not one of the unknown names started a task.
  EXPECT_EQ(harness.host->tasks_started(), 0u);
  // Extra keys are ignored: the proper name still answers the defaults despite an unrelated
  // "prefs" and a null "x".
  EXPECT_EQ(harness.call("get_preferences", {{"prefs", 1}, {"x", nullptr}}), ok(kDefaultsJson));
}

TEST(Dispatch, ArgumentsOfTheWrongTypeAreRejectedBeforeTheBody) {
  Harness harness;
  // A marker value. It must still be 9 at the end, which shows that no rejected inspect_archives
  // reached the body that stores the pass.
  harness.state->inspect_pass->store(9);
  const json paths = json::array({"/a.zip"});
  const json passwords = json::object();
  struct Case {
    const char* command;
    json args;
    std::string rejection;
  };
  // Each rejection reads "invalid args `<argument>` for command `<command>`: " followed by the
  // reader's message.
  const std::string pass = "invalid args `pass` for command `inspect_archives`: ";
  // The pass must be an unsigned 64-bit integer. Negatives, fractions, whole floats such as 5.0,
  // strings and null are refused, and so is a missing key.
  const Case cases[] = {
      {"inspect_archives",
       {{"paths", paths}, {"passwords", passwords}, {"pass", -1}},
       pass + "invalid value: integer `-1`, expected u64"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", passwords}, {"pass", 1.5}},
       pass + "invalid type: floating point `1.5`, expected u64"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", passwords}, {"pass", 5.0}},
       pass + "invalid type: floating point `5.0`, expected u64"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", passwords}, {"pass", "5"}},
       pass + "invalid type: string \"5\", expected u64"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", passwords}, {"pass", nullptr}},
       pass + "invalid type: null, expected u64"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", passwords}},
       pass + "missing required key pass"},
      // The first argument in table order is the one named.
      {"inspect_archives",
       {{"paths", "/a.zip"}, {"pass", "x"}},
       "invalid args `paths` for command `inspect_archives`: invalid type: string \"/a.zip\", "
       "expected a sequence"},
      {"inspect_archives",
       {{"paths", {"/a.zip", 2}}, {"passwords", passwords}, {"pass", 1}},
       "invalid args `paths` for command `inspect_archives`: invalid type: integer `2`, "
       "expected a string"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", nullptr}, {"pass", 1}},
       "invalid args `passwords` for command `inspect_archives`: invalid type: null, expected "
       "a map"},
      {"inspect_archives",
       {{"paths", paths}, {"passwords", {{"/a.zip", 1}}}, {"pass", 1}},
       "invalid args `passwords` for command `inspect_archives`: invalid type: integer `1`, "
       "expected a string"},
      {"set_panel_height",
       {{"height", "500"}},
       "invalid args `height` for command `set_panel_height`: invalid type: string \"500\", "
       "expected f64"},
      {"set_panel_height", json::object(),
       "invalid args `height` for command `set_panel_height`: missing required key height"},
      {"start_extract",
       {{"plan", {{"archives", json::array()}}}},
       "invalid args `plan` for command `start_extract`: missing field `conflict`"},
      {"start_extract", json::object(),
       "invalid args `plan` for command `start_extract`: missing required key plan"},
      {"set_preferences", json::object(),
       "invalid args `prefs` for command `set_preferences`: missing required key prefs"},
      // Tasks are taken and reject when they read their arguments.
      {"inspect_archive",
       {{"path", "/a.zip"}, {"password", 5}},
       "invalid args `password` for command `inspect_archive`: invalid type: integer `5`, "
       "expected a string"},
      {"inspect_archive", json::object(),
       "invalid args `path` for command `inspect_archive`: missing required key path"},
      {"open_path",
       {{"path", nullptr}},
       "invalid args `path` for command `open_path`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness.call(c.command, c.args), rejected(c.rejection)) << c.args.dump();
  }
  // The pass is unchanged and no event was emitted, so no case ran past reading its arguments.
  EXPECT_EQ(harness.state->inspect_pass->load(), 9u);
  EXPECT_TRUE(harness.host->events().empty());
}

TEST(Dispatch, PreferencesArgumentRejectionCarriesTheReadersMessage) {
  Harness harness;
  auto answer = harness.call("set_preferences", {{"prefs", 5}});
  EXPECT_FALSE(answer.ok);
  const std::string prefix = "invalid args `prefs` for command `set_preferences`: ";
  ASSERT_TRUE(answer.body.starts_with(prefix)) << answer.body;
  // The part after the prefix is exactly what prefs::read_prefs_argument reports for the same
  // arguments, so the dispatcher only adds the prefix.
  EXPECT_EQ(answer.body.substr(prefix.size()),
            prefs::read_prefs_argument(json{{"prefs", 5}}).error().message);
}

TEST(Dispatch, SetPreferencesSavesStoresAndRegistersTheHotkey) {
  TempFolder folder;
  // The config folder does not exist yet, so the save has to create it.
  const auto file = folder.path() / "config" / "preferences.json";
  Harness harness(file);
  EXPECT_EQ(harness.call("set_preferences", {{"prefs", other_prefs()}}), ok("null"));

  // Reading the file back proves that the save happened; get_preferences must then answer the
  // stored set.
  auto saved = prefs::load_preferences(file);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value().hotkey, "Ctrl+Shift+K");
  EXPECT_EQ(harness.call("get_preferences"), ok(prefs::preferences_to_json(saved.value())));
  // The host sees all shortcuts removed twice before the registration. The hotkey "Ctrl+Shift+K"
  // reaches the host spelled as "Control+Shift+KeyK".
  EXPECT_EQ(harness.host->shortcut_calls(),
            (std::vector<std::string>{"remove_all", "remove_all", "register Control+Shift+KeyK"}));

  // A hotkey that cannot be registered is only reported on standard error.
  harness.host->fail_register("taken");
  // The answer is still ok although the registration fails.
  EXPECT_EQ(harness.call("set_preferences", {{"prefs", json{{"hotkey", "Alt+F4"},
                                                            {"start_with_windows", false},
                                                            {"conflict", "rename"},
                                                            {"multi_routing", "custom"},
                                                            {"theme", "light"}}}}),
            ok("null"));
  // After the failed registration no shortcut is held.
  EXPECT_FALSE(harness.host->registered_shortcut());
}

TEST(Dispatch, AFailedSaveChangesNothing) {
  TempFolder folder;
  // A regular file stands where the preferences folder should be, so the save cannot create its
  // parent and fails with an io error.
  write_file(folder.path() / "file", "x");
  Harness harness(folder.path() / "file" / "preferences.json");
  auto answer = harness.call("set_preferences", {{"prefs", other_prefs()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.body.starts_with("io error: ")) << answer.body;
  // The stored preferences stay the defaults, and the hotkey is never touched.
  EXPECT_EQ(harness.call("get_preferences"), ok(kDefaultsJson));
  EXPECT_TRUE(harness.host->shortcut_calls().empty());
}

TEST(Dispatch, APoisonedPreferencesLockRejects) {
  TempFolder folder;
  Harness harness(folder.path() / "preferences.json");
  // The thread throws while it holds the preferences lock. Leaving the lock by the exception marks
  // it poisoned, as the checks below expect. The catch keeps the exception inside the thread.
  std::thread([&] {
    try {
      auto held = harness.state->prefs.lock();
      throw std::runtime_error("task failed");
    } catch (const std::runtime_error&) {
    }
  }).join();
  // Once the lock is poisoned, reading and saving both reject with the same text.
  const auto poisoned = rejected("poisoned lock: another task failed inside");
  EXPECT_EQ(harness.call("get_preferences"), poisoned);
  EXPECT_EQ(harness.call("set_preferences", {{"prefs", other_prefs()}}), poisoned);
  // The file was written first; the hotkey stays as it was.
  EXPECT_TRUE(fs::exists(folder.path() / "preferences.json"));
  EXPECT_TRUE(harness.host->shortcut_calls().empty());
}

TEST(Dispatch, WithoutTheApplicationStateCommandsThatNeedItReject) {
  // A bare FakeHost with no application state registered.
  auto host = std::make_shared<host::testing::FakeHost>();
  host::testing::AnswerRecorder answer;
  // The command is still taken, so send returns true; the rejection comes only in its answer.
  ASSERT_TRUE(dispatch_command(host, {"cancel_inspect", json::object(), answer.responder()}));
  EXPECT_EQ(answer.answer(), rejected("application state is not registered"));
}

TEST(Dispatch, CancelInspectStoresZero) {
  Harness harness;
  // cancel_inspect stores zero as the current pass whatever it was; cancel_extract also answers
  // null.
  harness.state->inspect_pass->store(3);
  EXPECT_EQ(harness.call("cancel_inspect"), ok("null"));
  EXPECT_EQ(harness.state->inspect_pass->load(), 0u);
  EXPECT_EQ(harness.call("cancel_extract"), ok("null"));
}

TEST(Dispatch, OpenPathChecksThePathThenOpensIt) {
  TempFolder folder;
  Harness harness;
  // A missing path is rejected with the OS error text, and nothing is opened.
  EXPECT_EQ(harness.call("open_path", {{"path", folder.text("missing")}}),
            rejected("No such file or directory (os error 2)"));
  EXPECT_TRUE(harness.host->opened_paths().empty());

  EXPECT_EQ(harness.call("open_path", {{"path", folder.path().string()}}), ok("null"));
  EXPECT_EQ(harness.host->opened_paths(), std::vector<fs::path>{folder.path()});

  // From here on the fake opener fails with this text, and the command's rejection carries it
  // unchanged.
  harness.host->fail_open("no handler for this file");
  EXPECT_EQ(harness.call("open_path", {{"path", folder.path().string()}}),
            rejected("no handler for this file"));
  // Each of the three open_path calls ran as a task, including the one whose check failed.
  EXPECT_EQ(harness.host->tasks_started(), 3u);
}

TEST(Dispatch, GetSelectionAnswersTheSelectionsError) {
  Harness harness;
  auto expected = selection::current_selection();
  ASSERT_FALSE(expected.ok());  // Explorer exists only on Windows
  // The command forwards the selection module's own error unchanged and runs as one task.
  EXPECT_EQ(harness.call("get_selection"), rejected(expected.error()));
  EXPECT_EQ(harness.host->tasks_started(), 1u);
}

}  // namespace
}  // namespace quarvelin::desktop::testing
