// Helpers for the engine's tests: trees, archives made for the tests, the stand-in 7-Zip.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarvelin/archive/heal.hpp"
#include "quarvelin/archive/paths.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/directory.hpp"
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

// A path below the folder that reaches the system exactly as written ("a/b" relative): on
// Windows in the extended-length form, which keeps trailing dots and blanks and device names
// and has no 260-character limit.
inline fs::path exact(const TempDir& dir, std::string_view relative) {
  std::string text(relative);
  if (platform::is_windows()) std::replace(text.begin(), text.end(), '/', '\\');
  return platform::child_path(exact_path(dir.path()), u8(text));
}

// A name as the system keeps it: the bytes themselves where names are bytes, UTF-8 on Windows.
template <class Native>
std::string name_bytes(const Native& native) {
  if constexpr (std::is_same_v<Native, std::string>) {
    return native;
  } else {
    return platform::path_to_utf8(fs::path(native));
  }
}

// Every path below the folder, relative, with "/" separators ("dir/" for folders), sorted;
// names exactly as the system lists them (bytes that are not UTF-8 included). Links are
// listed and not followed.
inline std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> out;
  std::vector<std::pair<fs::path, std::string>> pending = {{exact_path(root), ""}};
  while (!pending.empty()) {
    auto [folder, prefix] = std::move(pending.back());
    pending.pop_back();
    auto reader = platform::DirectoryReader::open(folder);
    if (!reader) continue;
    for (auto next = reader->next(); next && *next; next = reader->next()) {
      const auto& entry = **next;
      std::string rel = prefix + name_bytes(entry.name.native());
      if (entry.kind == platform::EntryKind::folder) {
        rel += '/';
        pending.emplace_back(platform::child_path(folder, entry.name), rel);
      }
      out.insert(rel);
    }
  }
  return out;
}

// A real 7-Zip program: "7z" (with the RAR handler) or "7zz"; none where it is not at hand
// (Windows builds).
std::optional<fs::path> real_seven_zip(std::string_view name = "7z");

// Whether that 7-Zip decodes compressed RAR data: its "i" report lists the Rar codecs among
// its codecs (Debian's 7z has them only with the non-free p7zip-rar). Without them it lists
// RAR archives and extracts their stored entries, and fails the others "Unsupported Method".
bool decodes_rar(const fs::path& seven_zip);

// Tests with the real 7-Zip, and a scratch folder; skipped where 7-Zip is not at hand.
template <class Base>
class WithSevenZip : public Base {
 protected:
  void use(std::string_view name) {
    const auto found = real_seven_zip(name);
    if (!found) GTEST_SKIP() << name << " is not at hand";
    seven_zip = *found;
  }
  fs::path seven_zip;
  TempDir dir;
};
class WithRealSevenZip : public WithSevenZip<::testing::Test> {
 protected:
  void SetUp() override { use("7z"); }
};
// The same tests with each of the two programs, which read names and lists each its own way.
class WithEachSevenZip : public WithSevenZip<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override { use(GetParam()); }
};
#define QUARVELIN_WITH_EACH_SEVEN_ZIP(suite) \
  INSTANTIATE_TEST_SUITE_P(Programs, suite, ::testing::Values("7z", "7zz"))

// Makes a ZIP of everything inside `folder` (names relative to it) with the real 7-Zip;
// `switches` such as "-pSECRET" or "-mem=AES256" go before the names ("-t7z" makes a 7z).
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
  std::optional<std::string> skip_list;     // the content of "-xr-@FILE"
};
std::vector<FakeCall> fake_calls(const fs::path& script);

// A stand-in's script line: KEY and the value escaped as the stand-in reads it.
std::string fake_line(std::string_view key, std::string_view value);

// What the system lets a test do to files beyond writing them; each answers false (or none)
// where it cannot, and the test then says so and skips that part.
// Gives the tree to another user (only root may).
bool give_to_another_user(const fs::path& path);
// Sets or clears a file's immutable flag (root, on a file system that has one).
bool set_immutable(const fs::path& path, bool on);
// Lowers the descriptors this process may hold while the object lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(std::uint64_t limit);
  ~DescriptorLimit();
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  std::uint64_t old_soft_ = 0;
};

// Runs this test program again for the tests `filter` names (disabled ones included) in a
// private mount namespace, with a tmpfs of the given size mounted at each folder: how the
// run ended and what it printed, or none where no such namespace can be made here.
struct MountedRun {
  int exit_code = -1;
  std::string output;
};
std::optional<MountedRun> run_with_private_mounts(
    const std::string& filter, const std::vector<std::pair<fs::path, std::uint64_t>>& mounts);

// Every report of a run, in order.
struct Recorder {
  std::vector<ExtractProgress> reports;
  ProgressCallback callback() {
    return [this](ExtractProgress p) { reports.push_back(std::move(p)); };
  }
};

}  // namespace quarvelin::archive::testing
