// The standard Windows command-line quoting (the rule that CommandLineToArgvW and the C
// runtime read back): a pure function, compiled and tested on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::platform {

// Quotes one argument so that it reads back unchanged. Arguments without blanks, tabs,
// line feeds, vertical tabs or quotes, and not empty, are left as they are.
std::string quote_windows_argument(std::string_view arg);
// The program (quoted the same way), then each argument, separated by one blank.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);
// Reads a command line back into arguments by the C runtime's rule (for tests and for the
// round trip); the first element is the program.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace quarvelin::platform
