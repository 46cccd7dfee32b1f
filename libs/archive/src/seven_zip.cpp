// Locating 7-Zip and running its listing.
#include "quarvelin/archive/seven_zip.hpp"

#include <system_error>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

#ifndef QUARVELIN_ARCHIVE_SOURCE_DIR
#define QUARVELIN_ARCHIVE_SOURCE_DIR ""
#endif

namespace quarvelin::archive {
namespace {

// Links followed; a folder does not count; an error in looking it up counts as absent.
bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The Windows "where" command's first answer for 7z.exe.
std::optional<std::filesystem::path> ask_where() {
  const auto where = platform::find_program("where.exe");
  if (!where) return std::nullopt;
  platform::Command command;
  command.program = *where;
  command.args = {"7z.exe"};
  command.no_window = false;
  command.capture_stderr = false;
  const auto output = platform::run_and_collect(command);
  if (!output || !output->status.success()) return std::nullopt;
  const auto line = first_where_line(output->stdout_bytes);
  if (!line) return std::nullopt;
  return platform::path_from_utf8(*line);
}

}  // namespace

Result<std::filesystem::path, ArchiveError> locate_seven_zip() {
  const auto env_value = platform::env_var("QUARVELIN_7Z");
  const auto program_dir = platform::current_exe_dir();
  if (platform::is_windows()) {
    for (const auto& candidate :
         windows_seven_zip_candidates(env_value, program_dir, QUARVELIN_ARCHIVE_SOURCE_DIR)) {
      const auto path = platform::path_from_utf8(candidate);
      if (is_file(path)) return path;
    }
    if (auto found = ask_where()) return std::move(*found);
    return err(ArchiveError::not_found());
  }
  for (const auto& candidate : posix_seven_zip_candidates(env_value, program_dir)) {
    if (is_file(candidate)) return candidate;
  }
  for (const char* name : {"7z", "7zz"}) {
    if (auto found = platform::find_program(name)) return std::move(*found);
  }
  return err(ArchiveError::not_found());
}

Result<std::vector<ArchiveEntry>, ArchiveError> list_entries(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password) {
  const auto output = platform::run_and_collect(list_command(seven_zip, archive, password));
  if (!output) return err(ArchiveError::io(output.error()));
  if (!output->status.success()) {
    const std::string stderr_text = platform::utf8_lossy(output->stderr_bytes);
    if (looks_like_password_error(stderr_text) ||
        looks_like_password_error(platform::utf8_lossy(output->stdout_bytes))) {
      return err(ArchiveError::bad_password());
    }
    return err(ArchiveError::failed(
        "list failed (status " + platform::exit_code_text(output->status) + "): " + stderr_text));
  }
  const std::string& listing = output->stdout_bytes;
  if (platform::is_valid_utf8(listing)) return parse_technical_listing(listing);
  return parse_technical_listing(platform::utf8_lossy(listing));
}

Result<std::vector<ExtensionCount>, ArchiveError> extension_histogram(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password) {
  auto entries = list_entries(seven_zip, archive, password);
  if (!entries) return err(std::move(entries).error());
  return histogram_of(*entries);
}

}  // namespace quarvelin::archive
