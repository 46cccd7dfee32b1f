// The bridge: its script, its texts, the reading of what PowerShell reports, and the runner
// driven with a stand-in program.
#include "quarvelin/selection/explorer.hpp"

#include <gtest/gtest.h>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::selection {
namespace {

using namespace std::chrono_literals;
using Paths = std::vector<std::filesystem::path>;

// Pins the script's text: its length, line count, opening, ending and key lines, plus the filling
// of its placeholder.
TEST(SelectionScript, IsTheFixedTextWithOnePlaceholder) {
  const std::string_view script = SELECTION_SCRIPT;
  // Without the placeholder the script is 1101 bytes long, so filling it with "-1234" (5 bytes)
  // gives 1106.
  EXPECT_EQ(script.size(), 1101 + kScriptPlaceholder.size());
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 39);
  EXPECT_TRUE(script.starts_with("\n$ErrorActionPreference = 'Stop'\n$prefer = [int64]"));
  EXPECT_TRUE(script.ends_with("\n  exit 0\n}\nexit 3\n"));
  for (const char* line : {
           "\n  return $p -match '(?i)\\.(zip|rar)$'\n",
           "\n      if ($prefer -ne 0 -and $hwnd -eq $prefer) {\n",
           "\n  $archives | Select-Object -Unique | ForEach-Object { "
           "[Console]::Out.WriteLine($_) }\n",
           "\n  } catch { continue }\n",
       }) {
    EXPECT_NE(script.find(line), std::string_view::npos) << line;
  }
  // Every byte must be below 0x80, so the script is plain ASCII.
  EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

  const std::string filled = selection_script("-1234");
  EXPECT_EQ(filled.size(), 1101u + 5u);
  // The placeholder sits right after [int64], so the filled text becomes a signed integer literal.
  EXPECT_NE(filled.find("\n$prefer = [int64]-1234\nfunction Is-Archive"), std::string::npos);
  EXPECT_EQ(filled.find(kScriptPlaceholder), std::string::npos);
}

TEST(SelectionBridge, PrefersOnlyExplorerWindows) {
  using platform::ForegroundWindow;
  struct Case {
    std::optional<ForegroundWindow> window;
    const char* text;
  };
  // A handle round-trips even at the int64 maximum. A class name that differs only by case,
  // another class or a missing class all give "0".
  const Case cases[] = {
      {std::nullopt, "0"},
      {ForegroundWindow{131844, "CabinetWClass"}, "131844"},
      {ForegroundWindow{-5, "ExploreWClass"}, "-5"},
      {ForegroundWindow{9223372036854775807, "CabinetWClass"}, "9223372036854775807"},
      {ForegroundWindow{131844, "cabinetwclass"}, "0"},
      {ForegroundWindow{131844, "Notepad"}, "0"},
      {ForegroundWindow{131844, std::nullopt}, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preferred_window_text(c.window), c.text);
}

TEST(SelectionBridge, ErrorTexts) {
  EXPECT_EQ(selection_error_text(SelectionError::unsupported()),
            "unsupported platform: Explorer selection requires Windows");
  EXPECT_EQ(selection_error_text(SelectionError::com("program not found")),
            "COM failure: program not found");
  EXPECT_EQ(selection_error_text(SelectionError::no_selection()),
            "no Explorer window with a usable selection");
  EXPECT_EQ(selection_error_text(SelectionError::timeout()), "Explorer did not answer in time");
}

TEST(SelectionBridge, ExitCodesAndOutputLines) {
  using platform::ExitStatus;
  struct Case {
    ExitStatus status;
    std::string out;
    std::string err;
    Result<Paths, SelectionError> expected;
  };
  // In the first case the leading space and each \r are trimmed, and the blank and tab-only lines
  // are skipped. The repeated first path is dropped. The last line, which has no newline, loses
  // the leading bytes that trim_unicode strips.
  const Case cases[] = {
      {{0},
       " C:\\a b\\x.zip\r\n\r\n\t\r\nC:\\y.rar\nC:\\a b\\x.zip\n\xE2\x80\x83z.ZIP",
       "",
       Paths{platform::path_from_utf8("C:\\a b\\x.zip"), platform::path_from_utf8("C:\\y.rar"),
             platform::path_from_utf8("z.ZIP")}},
      {{0}, "a\xFF.zip\n", "", Paths{platform::path_from_utf8("a\xEF\xBF\xBD.zip")}},
      {{0}, "", "ignored", err(SelectionError::no_selection())},
      {{0}, "\r\n  \n", "", err(SelectionError::no_selection())},
      {{3}, "C:\\x.zip\n", "", err(SelectionError::no_selection())},
      {{1},
       "C:\\x.zip\n",
       " Access denied \r\n",
       err(SelectionError::com("selection bridge failed (code=Some(1)):  Access denied \r\n"))},
      {{-1073741510},
       "",
       "",
       err(SelectionError::com("selection bridge failed (code=Some(-1073741510)): "))},
      {{std::nullopt},
       "",
       "killed",
       err(SelectionError::com("selection bridge failed (code=None): killed"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    // Output is passed through utf8_lossy, as PipeReader does, while the error text goes in raw.
    const auto result = bridge_result(c.status, platform::utf8_lossy(c.out), c.err);
    // ok() is compared first so that value() or error() is only read on the matching side.
    ASSERT_EQ(result.ok(), c.expected.ok());
    if (result.ok()) {
      EXPECT_EQ(result.value(), c.expected.value());
    } else {
      EXPECT_EQ(result.error(), c.expected.error());
    }
  }
}

// The runner on the stand-in program, which lies beside the test program.
Result<Paths, SelectionError> run_fake(std::string_view mode,
                                       std::chrono::milliseconds deadline = 60s) {
  // The text given as the script becomes the fake program's sixth argument, which picks its mode.
  return run_bridge(QUARVELIN_FAKE_BRIDGE, mode, deadline);
}

// Turns each pair of hex digits into one byte; an odd trailing digit is ignored.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// The fake prints the argument count and then each argument in hex. Hex survives bridge_result's
// line splitting, trimming and de-duplication, so even the multi-line script comes back byte for
// byte.
TEST(SelectionRunner, StartsTheProgramWithTheSixArguments) {
  const std::string script = selection_script("0");
  const auto result = run_fake(script);
  ASSERT_TRUE(result.ok()) << selection_error_text(result.error());
  std::vector<std::string> args;
  for (const auto& line : result.value())
    args.push_back(platform::path_to_utf8(line));
  // Seven lines: the count "6", then one line per argument.
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], "6");
  const std::vector<std::string> expected = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                             "Bypass",     "-Command",        script};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(unhex(args[i + 1]), expected[i]);
  EXPECT_EQ(bridge_arguments(script), expected);
}

TEST(SelectionRunner, ReportsByExitCode) {
  // The fake's output trims to x.zip and y.rar. The repeated x.zip is dropped, while X.zip stays
  // because the comparison is case-sensitive.
  const auto paths = run_fake("mode:paths");
  ASSERT_TRUE(paths.ok()) << selection_error_text(paths.error());
  EXPECT_EQ(paths.value(), (Paths{platform::path_from_utf8("C:\\a\\x.zip"),
                                  platform::path_from_utf8("C:\\b\\y.rar"),
                                  platform::path_from_utf8("C:\\a\\X.zip")}));

  // exit3 prints a path but exits with 3; empty exits 0 with no output. Both give NoSelection.
  for (const char* mode : {"mode:exit3", "mode:empty"}) {
    const auto none = run_fake(mode);
    ASSERT_FALSE(none.ok()) << mode;
    EXPECT_EQ(none.error(), SelectionError::no_selection()) << mode;
  }

  // Exit code 5 with output present still fails, and carries standard error's leading spaces.
  const auto failed = run_fake("mode:fail5");
  ASSERT_FALSE(failed.ok());
  // The whole standard error, not trimmed (a Windows program may write CR LF).
  const std::string text = selection_error_text(failed.error());
  EXPECT_TRUE(text ==
                  "COM failure: selection bridge failed (code=Some(5)):   New-Object : no "
                  "Shell.Application\n" ||
              text ==
                  "COM failure: selection bridge failed (code=Some(5)):   New-Object : no "
                  "Shell.Application\r\n")
      << text;
}

// The fake writes a megabyte to standard error before touching standard output. Only concurrent
// readers let it reach exit code 7.
TEST(SelectionRunner, ReadsBothStreamsAtOnce) {
  const auto result = run_fake("mode:flood");
  ASSERT_FALSE(result.ok());
  ASSERT_EQ(result.error().kind, SelectionErrorKind::Com) << selection_error_text(result.error());
  const std::string prefix = "selection bridge failed (code=Some(7)): ";
  ASSERT_TRUE(result.error().text.starts_with(prefix));
  const std::string_view err = std::string_view(result.error().text).substr(prefix.size());
  // 1024 lines of 1023 bytes plus a newline make 1024 × 1024 bytes. The test uses at least because
  // of the carriage returns accepted below.
  EXPECT_GE(err.size(), 1024u * 1024u);
  EXPECT_EQ(err.find_first_not_of("e\r\n"), std::string_view::npos);
}

TEST(SelectionRunner, MissingProgram) {
  // The lookup fails before the 1-second deadline can matter.
  const auto result = run_bridge("quarvelin-no-such-program", "mode:empty", 1s);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), SelectionError::com("program not found"));
}

TEST(SelectionRunner, AProgramThatDoesNotExitTimesOut) {
  // The fake sleeps forever, so only the kill at the 100 ms deadline ends it.
  const auto result = run_fake("mode:hang", 100ms);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), SelectionError::timeout());
}

TEST(SelectionRunner, WaitsTheFullDeadline) {
  EXPECT_EQ(kBridgeDeadline, 8s);
  const auto start = std::chrono::steady_clock::now();
  const auto result = run_fake("mode:hang", kBridgeDeadline);
  // Timeout is returned only once now reaches give_up_at, so this test takes at least eight
  // seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kBridgeDeadline);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), SelectionError::timeout());
}

// On Windows any answer except Unsupported passes, since the result depends on the live desktop.
TEST(SelectionBridge, OnlyWindowsHasAnExplorerToAsk) {
  const auto result = explorer_selection();
  if (platform::is_windows()) {
    // Whatever PowerShell there is answered: the bridge did not refuse to try.
    EXPECT_TRUE(result.ok() || result.error().kind != SelectionErrorKind::Unsupported);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SelectionError::unsupported());
  }
}

}  // namespace
}  // namespace quarvelin::selection
