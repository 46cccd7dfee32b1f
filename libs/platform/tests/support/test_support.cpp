#include "../test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/system.hpp"

using namespace quarvelin::platform;

std::filesystem::path test_child_path() {
  return current_exe_dir().value_or(".") /
         (is_windows() ? "platform_test_child.exe" : "platform_test_child");
}

std::string not_found_text() {
  if (!is_windows()) return "No such file or directory (os error 2)";
  const std::string message = system_message(2);
  EXPECT_EQ(message.find("Unknown error"), std::string::npos);
  EXPECT_NE(message.back(), '\n');
  return message + " (os error 2)";
}

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (;;) {
    path_ = temp_dir() / ("quarvelin-platform-test-" + std::to_string(random()) + "-" +
                          std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(path_, ec)) return;
    if (ec) {
      ADD_FAILURE() << "cannot create " << path_ << ": " << ec.message();
      return;
    }
  }
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(env_var(name_)) {
  set_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
  set_env(name_, old_);
}
