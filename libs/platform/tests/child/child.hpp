// A small program the process tests start: it does what its arguments say, so that the
// tests can check arguments, input, output, exit codes and killing against a real child.
#pragma once

#include <string>
#include <vector>

// args holds the arguments after the program name, as UTF-8.
int run_child(const std::vector<std::string>& args);
