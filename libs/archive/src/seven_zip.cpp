// Locating 7-Zip and running its listing.
#include "quarvelin/archive/seven_zip.hpp"

#include <system_error>

#include "quarvelin/archive/listing.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

#ifndef QUARVELIN_ARCHIVE_SOURCE_DIR
// Empty when the build defines no source folder; it is passed to the Windows candidate list as is.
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
  // No where.exe on the search path means no answer rather than an error.
  const auto where = platform::find_program("where.exe");
  if (!where) return std::nullopt;
  platform::Command command;
  command.program = *where;
  command.args = {"7z.exe"};
  command.no_window = false;
  command.capture_stderr = false;
  const auto output = platform::run_and_collect(command);
  // A run that cannot start or ends without success gives no path.
  if (!output || !output->status.success()) return std::nullopt;
  // Only the first line is used when several copies are found.
  const auto line = first_where_line(output->stdout_bytes);
  if (!line) return std::nullopt;
  return platform::path_from_utf8(*line);
}

}  // namespace

// Returns the first regular file in a fixed order. On Windows that is the candidates built from
// QUARVELIN_7Z, the program's folder and the source folder, then where.exe. Elsewhere it is the
// POSIX candidates, then the search path for 7z, then for 7zz. Otherwise the result is not_found.
Result<std::filesystem::path, ArchiveError> locate_seven_zip() {
  const auto env_value = platform::env_var("QUARVELIN_7Z");
  const auto program_dir = platform::current_exe_dir();
  if (platform::is_windows()) {
    for (const auto& candidate :
         windows_seven_zip_candidates(env_value, program_dir, QUARVELIN_ARCHIVE_SOURCE_DIR)) {
      const auto path = platform::path_from_utf8(candidate);
      // A candidate that is a folder or cannot be checked is passed over silently.
      if (is_file(path)) return path;
    }
    if (auto found = ask_where()) return std::move(*found);
    return err(ArchiveError::not_found());
  }
  for (const auto& candidate : posix_seven_zip_candidates(env_value, program_dir)) {
    if (is_file(candidate)) return candidate;
  }
  // When both are on the path, 7z is chosen over 7zz.
  for (const char* name : {"7z", "7zz"}) {
    if (auto found = platform::find_program(name)) return std::move(*found);
  }
  return err(ArchiveError::not_found());
}

namespace {

// The detail of a failed listing: standard error; when that is blank, the problems of 7-Zip's
// full report, which a second listing without "-ba" gives.
std::string list_failure_detail(const platform::Output& output,
                                const std::filesystem::path& seven_zip,
                                const std::filesystem::path& archive,
                                const std::optional<std::string>& password) {
  std::string detail = platform::utf8_lossy(output.stderr_bytes);
  // Any non-blank text on standard error is the detail as it stands.
  if (!platform::is_blank_unicode(detail)) return detail;
  if (const auto report =
          platform::run_and_collect(list_report_command(seven_zip, archive, password))) {
    detail = platform::utf8_lossy(report->stderr_bytes);
    if (platform::is_blank_unicode(detail))
      detail = listing_problems(platform::utf8_lossy(report->stdout_bytes));
  }
  // The detail is never blank, so a failed listing always carries a reason.
  if (platform::is_blank_unicode(detail)) detail = "7-Zip gave no reason";
  return detail;
}

// The entries of a successful listing, with the bytes of names that are not valid UTF-8.
std::shared_ptr<Listing> parse_listing(const std::string& output) {
  auto listing = std::make_shared<Listing>();
  listing->entries = parse_technical_listing(output);
  // An entry whose path is not valid UTF-8 keeps its original bytes in raw_paths under its index,
  // and its path is replaced by the lossy UTF-8 form. That keeps entries as text while the exact
  // name can still be recovered.
  for (std::size_t i = 0; i < listing->entries.size(); ++i) {
    std::string& path = listing->entries[i].path;
    if (platform::is_valid_utf8(path)) continue;
    listing->raw_paths.emplace_back(i, path);
    path = platform::utf8_lossy(path);
  }
  return listing;
}

// The key is 7-Zip's path, the archive's absolute path (or the path as given, if absolute fails)
// and a password digest. The same archive listed with another 7-Zip or another password is
// therefore cached apart.
ListingCache::Key cache_key(const std::filesystem::path& seven_zip,
                            const std::filesystem::path& archive,
                            const std::optional<std::string>& password) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(archive, ec);
  return {platform::path_to_utf8(seven_zip), platform::path_to_utf8(ec ? archive : absolute),
          password_digest(password)};
}

}  // namespace

Result<std::shared_ptr<const Listing>, ArchiveError> list_archive(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password) {
  // The identity is taken before the run so that a change made while 7-Zip reads can be detected
  // afterwards.
  const auto before = platform::file_identity(archive, true);
  const auto output = platform::run_and_collect(list_command(seven_zip, archive, password));
  if (!output) return err(ArchiveError::io(output.error()));
  if (!output->status.success()) {
    // A password error in either stream takes precedence over the status and becomes bad_password.
    if (looks_like_password_error(platform::utf8_lossy(output->stderr_bytes)) ||
        looks_like_password_error(platform::utf8_lossy(output->stdout_bytes))) {
      return err(ArchiveError::bad_password());
    }
    return err(
        ArchiveError::failed("list failed (status " + platform::exit_code_text(output->status) +
                             "): " + list_failure_detail(*output, seven_zip, archive, password)));
  }
  std::shared_ptr<const Listing> listing = parse_listing(output->stdout_bytes);
  // Kept only when the archive stayed the same file, unchanged, while 7-Zip read it.
  const auto after = platform::file_identity(archive, true);
  // If either identity cannot be read, or the two differ, the listing is still returned but not
  // stored.
  if (before && after && *before == *after) {
    listing_cache().store(cache_key(seven_zip, archive, password), *after, listing);
  }
  return listing;
}

Result<std::shared_ptr<const Listing>, ArchiveError> cached_or_new_listing(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password) {
  // Without a readable identity the cache is not consulted and the archive is listed afresh.
  if (const auto now = platform::file_identity(archive, true)) {
    if (auto hit = listing_cache().find(cache_key(seven_zip, archive, password), *now)) return hit;
  }
  return list_archive(seven_zip, archive, password);
}

Result<std::vector<ArchiveEntry>, ArchiveError> list_entries(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password) {
  // Lists through list_archive, never reading the cache, though an unchanged archive still
  // refreshes it.
  auto listing = list_archive(seven_zip, archive, password);
  if (!listing) return err(std::move(listing).error());
  return listing.value()->entries;
}

Result<std::vector<ExtensionCount>, ArchiveError> extension_histogram(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password) {
  auto listing = list_archive(seven_zip, archive, password);
  if (!listing) return err(std::move(listing).error());
  return histogram_of(listing.value()->entries);
}

}  // namespace quarvelin::archive
