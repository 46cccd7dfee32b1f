#include "quarvelin/platform/windows_command_line.hpp"

#include <gtest/gtest.h>

#include "hard_arguments.hpp"

using namespace quarvelin::platform;

using Args = std::vector<std::string>;

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string arg, quoted;
  } cases[] = {
      {"x", "x"},
      {"-oC:\\out\\", "-oC:\\out\\"},  // no blank or quote: backslashes stay as they are
      {"a\\b", "a\\b"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\vb", "\"a\vb\""},
      {"a\nb", "\"a\nb\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},                    // a\"b      -> "a\\\"b"
      {"dir with blank\\", "\"dir with blank\\\\\""},  // dir with blank\ -> "dir with blank\\"
      {"a\\\\ b", "\"a\\\\ b\""},                      // inner backslashes unchanged
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, SplitsTheWayTheCRuntimeDoes) {
  struct Case {
    std::string line;
    Args args;
  } cases[] = {
      {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
      {R"(p "ab\"c" "\\" d)", {"p", "ab\"c", "\\", "d"}},
      {R"(p a\\\b d"e f"g h)", {"p", "a\\\\\\b", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", "a\\\"b", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", "a\\\\b c", "d", "e"}},
      {R"(p a"b"" c d)", {"p", "ab\" c d"}},  // a doubled quote inside quotes is a quote
      {"p \t a\t\tb \t", {"p", "a", "b"}},
      {R"(p "" "")", {"p", "", ""}},
      // The program name knows no backslash rule and ends at the first blank outside quotes.
      {R"("C:\Program Files\7-Zip\7z.exe" x)", {"C:\\Program Files\\7-Zip\\7z.exe", "x"}},
      {R"("C:\odd\\" "a")", {"C:\\odd\\\\", "a"}},
      {R"(C:\a"b c"\d.exe e)", {"C:\\ab c\\d.exe", "e"}},
      {"", {""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split_windows_command_line(c.line), c.args) << c.line;
}

TEST(WindowsCommandLine, EveryArgumentReadsBackUnchanged) {
  for (const std::string program : {"7z.exe", "C:\\Program Files\\7-Zip\\7z.exe"}) {
    Args expected = {program};
    expected.insert(expected.end(), hard_arguments().begin(), hard_arguments().end());
    EXPECT_EQ(split_windows_command_line(windows_command_line(program, hard_arguments())),
              expected);
  }
  // One at a time as well: each is read back whatever stands before or after it.
  for (const auto& arg : hard_arguments()) {
    EXPECT_EQ(split_windows_command_line(windows_command_line("p", {arg, arg})),
              (Args{"p", arg, arg}))
        << arg;
  }
}
