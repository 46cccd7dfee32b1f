#include <cstdlib>

#include "../test_support.hpp"

void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::int64_t> show_foreground_window(const std::string&) {
  return std::nullopt;
}
