// Arguments that a command line must carry unchanged: blanks, quotes, backslashes before
// quotes and at the end, empty ones, tabs, UNC paths, non-ASCII text.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& hard_arguments() {
  static const std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "tab\there",
      "line\nfeed",
      "vertical\vtab",
      "  blanks around  ",
      "quote\"inside",
      "\"starts with a quote",
      "\"\"",
      "\\",
      "trailing\\",
      "trailing blank \\",
      "two trailing blank \\\\",
      "\\\\\"",        // \\"
      "a\\\\\\\"b c",  // a\\\"b c
      "back\\slash\\in\\middle",
      "\\\\server\\share\\folder with blank\\",
      "\\\\?\\UNC\\server\\share\\x",
      "C:\\Program Files\\7-Zip\\7z.exe",
      "-pp@ss w\"rd\\",
      "*?<>|&^%!",
      "\xC3\xBCn\xC3\xAF c\xC3\xB6"
      "d\xC3\xA9 \xE6\x96\x87\xE5\xAD\x97 \xF0\x9F\x98\x80",
  };
  return args;
}
