// Shared by the preferences tests: the defaults' file text and temporary folders.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace quarvelin::prefs::testing {

// The file written for the defaults.
inline constexpr std::string_view kDefaultsFile =
    "{\n"
    "  \"hotkey\": \"Alt+E\",\n"
    "  \"start_with_windows\": false,\n"
    "  \"conflict\": \"rename\",\n"
    "  \"multi_routing\": \"each_own_subfolder\",\n"
    "  \"theme\": \"system\"\n"
    "}";

// A fresh folder under the system's temporary folder, removed with everything in it.

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quarvelin-prefs-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quarvelin::prefs::testing
