// Helpers of the platform tests: the child program, scratch folders, small files, and
// setting environment variables the way the system under test reads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The child program built beside the test program.
std::filesystem::path test_child_path();

// The system's text for "file not found" (error 2). On Windows it is the system's own
// message, whose wording differs between Windows and Wine.
std::string not_found_text();

// A fresh folder below the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// Shows a window of a class of this name and brings it to the front; gives its handle.
// None where the system has no such windows (POSIX).
std::optional<std::int64_t> show_foreground_window(const std::string& class_name);

// Sets (or with none, removes) an environment variable of this process; the value is bytes
// on POSIX and UTF-8 on Windows.
void set_env(const std::string& name, const std::optional<std::string>& value);

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
