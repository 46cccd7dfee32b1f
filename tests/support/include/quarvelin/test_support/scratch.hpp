// Helpers every test program shares: scratch folders, small files, environment variables.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin::test_support {

// A fresh folder below the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "quarvelin-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder from UTF-8 text ("a/b.txt").
  std::filesystem::path operator/(std::string_view relative) const;
  // The same path as UTF-8 text, the form commands and JSON carry.
  std::string text(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// Writes the bytes to the file, creating its missing folders first.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Sets (none: removes) an environment variable for the life of the object, then puts the old
// value back.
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

}  // namespace quarvelin::test_support
