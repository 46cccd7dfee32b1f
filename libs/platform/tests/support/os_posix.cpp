#include "../test_support.hpp"

std::optional<std::int64_t> show_foreground_window(const std::string&) {
  return std::nullopt;
}
