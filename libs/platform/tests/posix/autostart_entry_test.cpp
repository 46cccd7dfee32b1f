// The XDG autostart entry as a desktop reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "../test_support.hpp"
#include "quarvelin/platform/autostart.hpp"
#include "quarvelin/platform/error_dialog.hpp"
#include "quarvelin/platform/global_hotkey.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

namespace {

// A value of type string of a desktop file, unescaped.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash as the very last character has nothing to escape, so it is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    EXPECT_NE(std::string_view("sntr\\").find(c), std::string_view::npos) << value;
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// An Exec line read back into the program and its arguments by the Desktop Entry rules:
// arguments apart at spaces, reserved characters only inside double quotes, where ", `, $
// and \ are escaped by a backslash, and "%%" for a "%".
std::vector<std::string> split_exec(std::string_view exec) {
  // Characters the Desktop Entry rules allow only inside double quotes; any of them in an unquoted
  // argument fails the test.
  const std::string_view reserved = "\t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (exec[i] == '"') {
      // Inside quotes a backslash makes the next character literal, and that character must be one
      // of ", `, $ or \.
      for (++i; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\') {
          ++i;
          EXPECT_NE(std::string_view("\"`$\\").find(exec[i]), std::string_view::npos) << exec;
        }
        arg += exec[i];
      }
      // Running off the end without a closing quote fails the test; the increment after it steps
      // past the closing quote.
      EXPECT_LT(i, exec.size()) << "unterminated quote: " << exec;
      ++i;
    } else {
      for (; i < exec.size() && exec[i] != ' '; ++i) {
        EXPECT_EQ(reserved.find(exec[i]), std::string_view::npos) << "unquoted: " << exec;
        arg += exec[i];
      }
    }
    std::string expanded;
    // The "%%" rule is applied after quoting is undone, so it holds in quoted and unquoted
    // arguments alike: "50%%" becomes "50%", while a lone "%" such as in "%f" fails the test as a
    // field code.
    for (std::size_t j = 0; j < arg.size(); ++j) {
      if (arg[j] == '%') {
        EXPECT_TRUE(j + 1 < arg.size() && arg[j + 1] == '%') << "field code in " << exec;
        ++j;
      }
      expanded += arg[j];
    }
    args.push_back(expanded);
  }
  return args;
}

// The keys of the file's [Desktop Entry] group, values unescaped.
std::map<std::string, std::string> main_group(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  EXPECT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "[Desktop Entry]");
  while (std::getline(lines, line)) {
    // Every line after the group header must be key=value, since the entry is expected to hold a
    // single group with no comments or blank lines.
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    keys[line.substr(0, equals)] = unescape_value(line.substr(equals + 1));
  }
  return keys;
}

// The members are initialized in declaration order, so home exists before xdg reads its path; each
// test gets a fresh folder, with a blank in the config folder's name.
class AutostartEntryFile : public ::testing::Test {
 protected:
  const TempFolder home;
  // Missing folders on the way are made.
  const ScopedEnv xdg{"XDG_CONFIG_HOME", home.text("config home")};
  const fs::path file = home / "config home/autostart/Quarvelin.desktop";
};

TEST_F(AutostartEntryFile, ExecGivesBackTheProgramAndItsArgumentsExactly) {
  // The program path gathers quotes, $, %, a backquote, a backslash, a newline and the other
  // reserved characters, so the round trip through split_exec exercises each quoting and escaping
  // rule.
  const fs::path program = home / "my \"apps\" $HOME 100% `x` \\ 'q' #1;\n(a)*?~<>|&/quarvelin";
  // An empty argument, "50%" and a literal "%f" must come back unchanged, neither dropped nor
  // taken as field codes.
  const std::vector<std::string> args = {"--hidden", "", "50%", "a b", "%f"};
  ASSERT_TRUE(enable_autostart({"Quarvelin", program, args}).ok());

  const auto keys = main_group(read_file(file));
  EXPECT_EQ(keys.at("Type"), "Application");
  EXPECT_EQ(keys.at("Name"), "Quarvelin");
  EXPECT_EQ(keys.at("X-GNOME-Autostart-enabled"), "true");
  // Type, Name, Exec and X-GNOME-Autostart-enabled, and no other key.
  EXPECT_EQ(keys.size(), 4u);
  std::vector<std::string> expected = {program.string()};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(split_exec(keys.at("Exec")), expected) << keys.at("Exec");

  // Written through a temporary file that does not stay behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AutostartEntryFile, LivesUnderHomeWithoutXdgConfigHome) {
  // With XDG_CONFIG_HOME unset, the entry goes under $HOME/.config/autostart; with HOME unset too
  // there is nowhere to put it, and enabling fails.
  const ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnv user_home("HOME", home.text("user"));
  ASSERT_TRUE(enable_autostart({"Quarvelin", "/usr/bin/quarvelin", {"--hidden"}}).ok());
  EXPECT_TRUE(fs::is_regular_file(home / "user/.config/autostart/Quarvelin.desktop"));
  ASSERT_TRUE(disable_autostart("Quarvelin").ok());
  EXPECT_FALSE(fs::exists(home / "user/.config/autostart/Quarvelin.desktop"));

  const ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_FALSE(enable_autostart({"Quarvelin", "/usr/bin/quarvelin", {"--hidden"}}).ok());
}

TEST_F(AutostartEntryFile, AnEntrySwitchedOffIsNotEnabled) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // An entry counts as off when Hidden=true or X-GNOME-Autostart-enabled=false appears in the
  // [Desktop Entry] group; blanks around the equals sign still count, while a comment line or a
  // key in another group is ignored.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=q\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"# Hidden=true\n[Desktop Entry]\nExec=q\n", true},
      {"[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(file, c.text);
    // value_or(!c.enabled) turns a failed read into a mismatch, so an error never passes for the
    // expected answer.
    EXPECT_EQ(autostart_enabled("Quarvelin").value_or(!c.enabled), c.enabled);
  }
}

// GLib, which starts the autostart entries of GNOME and others, runs the program with the
// arguments. (GLib cannot run a program whose path holds a "%" at all, so this one has none.)
TEST_F(AutostartEntryFile, GioStartsTheProgramWithItsArguments) {
  const auto gio = find_program("gio");
  if (!gio) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  const fs::path program = home / "my \"apps\" $HOME `x` \\ 'q' #1/run me";
  const fs::path out = home / "arguments";
  // The script writes $0 and its arguments to a temporary file and then renames it, so the poll
  // below never sees a half-written file.
  write_file(program, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                          out.string() + ".tmp'\nmv '" + out.string() + ".tmp' '" + out.string() +
                          "'\n");
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_TRUE(enable_autostart({"Quarvelin", program, {"--hidden"}}).ok());

  Command launch;
  launch.program = *gio;
  launch.args = {"launch", file.string()};
  auto launched = run_and_collect(launch);
  ASSERT_TRUE(launched.ok()) << launched.error().text();
  EXPECT_TRUE(launched->status.success()) << launched->stderr_bytes;
  // The program runs on its own after gio has returned.
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
    // Up to 1000 waits of 10 ms, about ten seconds in all, before the read below reports whatever
    // is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_file(out), program.string() + "\n--hidden\n");
}

// On POSIX these Windows-only services do nothing: the dialog reports that it was not shown, and
// the hotkey service fails with a fixed message.
TEST(WindowsOnlyServices, SayTheyShowOrRegisterNothing) {
  EXPECT_FALSE(show_error_dialog("Quarvelin", "text"));
  const auto hotkeys = start_global_hotkey_service();
  ASSERT_FALSE(hotkeys.ok());
  EXPECT_EQ(hotkeys.error().text(), "system hotkey registration requires Windows");
}

}  // namespace
