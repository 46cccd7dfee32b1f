// Helpers for the engine's tests: scratch folders and small files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/archive/records.hpp"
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

// Sets (or with none, removes) an environment variable of this process.
void set_env(const std::string& name, const std::optional<std::string>& value);

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(platform::env_var(name_)) {
    set_env(name_, value);
  }
  ~ScopedEnv() { set_env(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The real 7-Zip with the RAR handler ("7z"); none where it is not at hand (Windows builds).
std::optional<fs::path> real_seven_zip();

// Tests with the real 7-Zip, and a scratch folder; skipped where 7-Zip is not at hand.
class WithRealSevenZip : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = real_seven_zip();
    if (!found) GTEST_SKIP() << "the real 7-Zip is not at hand";
    seven_zip = *found;
  }
  fs::path seven_zip;
  TempDir dir;
};

// Makes a ZIP of everything inside `folder` (names relative to it) with the real 7-Zip;
// `switches` such as "-pSECRET" or "-mem=AES256" go before the names.
void make_zip(const fs::path& archive, const fs::path& folder,
              const std::vector<std::string>& switches = {});

// Writes a ZIP of stored entries as given, names byte for byte ("../x" and "/x" included),
// which 7-Zip's own "a" command will not store. A link entry's data is its target.
struct ZipItem {
  std::string name;
  std::string data;
  bool link = false;
};
void write_stored_zip(const fs::path& archive, const std::vector<ZipItem>& items);

// The stand-in 7-Zip built beside the test program.
fs::path fake_seven_zip();

// One run of the stand-in, as it recorded it.
struct FakeCall {
  std::vector<std::string> args;
  std::string stdin_bytes;
  std::optional<std::string> include_list;  // the content of "-i@FILE"
};
std::vector<FakeCall> fake_calls(const fs::path& script);

// A stand-in's script line: KEY and the value escaped as the stand-in reads it.
std::string fake_line(std::string_view key, std::string_view value);

// Every report of a run, in order.
struct Recorder {
  std::vector<ExtractProgress> reports;
  ProgressCallback callback() {
    return [this](ExtractProgress p) { reports.push_back(std::move(p)); };
  }
};

}  // namespace quarvelin::archive::testing
