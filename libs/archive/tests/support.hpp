// Helpers for the engine's tests: scratch folders and small files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive::testing {

namespace fs = std::filesystem;

inline fs::path u8(std::string_view text) {
  return platform::path_from_utf8(text);
}

// A fresh folder, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    for (;;) {
      path_ = platform::temp_dir() / ("quarvelin-archive-test-" + std::to_string(rd()));
      std::error_code ec;
      if (fs::create_directory(path_, ec)) break;
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view relative) const { return path_ / u8(relative); }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every path below the folder, relative, as UTF-8 with "/" separators ("dir/" for folders),
// sorted. Links are listed and not followed.
inline std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = platform::path_to_utf8(it->path().lexically_relative(root));
    if (platform::is_windows()) std::replace(rel.begin(), rel.end(), '\\', '/');
    if (it->is_directory() && !it->is_symlink()) rel += '/';
    out.insert(rel);
  }
  return out;
}

}  // namespace quarvelin::archive::testing
