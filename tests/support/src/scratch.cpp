/*
 * Backs the shared test helpers. TempFolder picks an unused name below the platform's temporary
 * folder, builds paths inside it from UTF-8 text through the platform conversions, and deletes the
 * whole tree in its destructor. write_file and read_file move raw bytes with binary streams.
 * ScopedEnv saves a variable's value when constructed and puts it back when destroyed, so nested
 * objects on one name must end in reverse order.
 */
#include "quarvelin/test_support/scratch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::test_support {
namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (;;) {
    // The random number and the process-wide counter make collisions rare. A name that already
    // exists as a folder makes create_directory return false with no error, and the loop tries
    // another name.
    path_ = platform::temp_dir() / (std::string(prefix) + "-" + std::to_string(random()) + "-" +
                                    std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(path_, ec)) return;
    // Any other error records a non-fatal failure and leaves path_ naming a folder that was never
    // created.
    if (ec) {
      ADD_FAILURE() << "cannot create " << path_ << ": " << ec.message();
      return;
    }
  }
}

namespace {

// Removes the folder and everything in it, depth first, links not followed.
void remove_tree(const fs::path& folder) {
  if (auto reader = platform::DirectoryReader::open(folder)) {
    // Stops at the end of the listing and also at the first read that fails.
    for (auto next = reader->next(); next && *next; next = reader->next()) {
      const fs::path path = platform::child_path(folder, (*next)->name);
      // Only folder entries are descended into; every other entry is removed as one item, and its
      // errors are ignored.
      if ((*next)->kind == platform::EntryKind::folder) {
        remove_tree(path);
      } else {
        std::error_code ec;
        fs::remove(path, ec);
      }
    }
  }
  // The folder goes last, once its contents are gone; if some entry could not be removed, this
  // removal fails silently too.
  std::error_code ec;
  fs::remove(folder, ec);
}

}  // namespace

TempFolder::~TempFolder() {
  // On Windows through the extended-length form, which reaches every name a test may have
  // made (a trailing dot, a device name such as CON) and paths of any length.
  remove_tree(platform::is_windows() ? platform::path_from_utf8(
                                           "\\\\?\\" + platform::path_to_utf8(fs::absolute(path_)))
                                     : path_);
}

fs::path TempFolder::operator/(std::string_view relative) const {
  return path_ / platform::path_from_utf8(relative);
}

std::string TempFolder::text(std::string_view relative) const {
  return platform::path_to_utf8(*this / relative);
}

void write_file(const fs::path& path, std::string_view bytes) {
  // This overload throws if a folder cannot be made.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Covers both a failed open and a failed write.
  EXPECT_TRUE(out.good()) << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // For a file that cannot be opened nothing is inserted, so the result is empty.
  bytes << in.rdbuf();
  return bytes.str();
}

// old_ reads the variable through name_, which is declared first and so is already set. An absent
// variable is saved as none, so the destructor removes it again.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(platform::env_var(name_)) {
  platform::set_env_var(name_, value);
}

ScopedEnv::~ScopedEnv() {
  platform::set_env_var(name_, old_);
}

}  // namespace quarvelin::test_support
