// Helpers for the engine's tests: trees, archives made for the tests, the stand-in 7-Zip.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "quarvelin/test_support/scratch.hpp"

namespace quarvelin::archive::testing {

namespace fs = std::filesystem;

inline fs::path u8(std::string_view text) {
  return platform::path_from_utf8(text);
}

// The helpers every test program shares.
using TempDir = test_support::TempFolder;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::write_file;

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
