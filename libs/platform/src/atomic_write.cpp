/*
 * Writes a whole file so that readers see either the old contents or the new ones. The bytes go to
 * a freshly created temporary file in the target's folder, which is synced, closed and then moved
 * over the target. On any failure the temporary file is removed and the first error is returned.
 */
#include <random>
#include <system_error>
#include <utility>

#include "quarvelin/platform/files.hpp"

namespace quarvelin::platform {
namespace {

std::string random_suffix() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // sizeof counts the terminating NUL, so the highest index is 35 and the NUL is never picked.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string out(8, '0');
  for (char& c : out)
    c = kChars[pick(engine)];
  return out;
}

// A new temporary file beside the target, named after it.
Result<std::pair<std::filesystem::path, OutFile>, IoError> create_temporary(
    const std::filesystem::path& target) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path name = ".";
    name += target.filename();
    name += ".";
    name += random_suffix();
    name += ".tmp";
    auto temporary = target.parent_path() / name;
    auto file = create_new_file(temporary);
    if (file) return std::pair{std::move(temporary), std::move(file.value())};
    // A name clash retries with a new suffix; any other error, or a clash on the 101st attempt, is
    // returned.
    if (!is_already_exists(file.error()) || attempt == 100) return err(file.error());
  }
}

}  // namespace

Result<void, IoError> write_file_atomically(const std::filesystem::path& path,
                                            std::string_view bytes) {
  auto created = create_temporary(path);
  if (!created) return err(created.error());
  auto& [temporary, file] = created.value();
  auto written = file.write_all(bytes);
  if (written) written = file.sync();
  if (written) written = file.close();
  if (written) written = replace_file(temporary, path);
  if (!written) {
    (void)file.close();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return err(std::move(written).error());
  }
  return {};
}

}  // namespace quarvelin::platform
