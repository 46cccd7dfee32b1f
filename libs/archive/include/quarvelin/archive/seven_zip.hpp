// Finding the 7-Zip console program, listing an archive through its technical listing,
// recognising its password failures and counting the extensions of an archive's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// The password 7-Zip is given for a listing without a password, so that it never waits for
// one.
inline constexpr std::string_view kPlaceholderPassword = "__wovlatrik_tesqa__";

// The places where 7-Zip is looked for on Windows, in order: the QUARVELIN_7Z value, "7z.exe"
// beside the program, in its "resources" folder and below "_up_\_up_\_up_\third_party\7zip\x64",
// the build machine's source folder joined with "../../third_party/7zip/x64/7z.exe", then the
// two Program Files folders. The program's folder is none when it cannot be obtained.
std::vector<std::string> windows_seven_zip_candidates(
    const std::optional<std::string>& env_value,
    const std::optional<std::filesystem::path>& program_dir, std::string_view source_dir);

// The places where 7-Zip is looked for elsewhere: the QUARVELIN_7Z value, then "7z" and "7zz"
// beside the program and in the same sub-folders as on Windows. "7z" comes first in each
// folder: it is the build that carries the RAR handler. A PATH search follows (not listed).
std::vector<std::filesystem::path> posix_seven_zip_candidates(
    const std::optional<std::string>& env_value,
    const std::optional<std::filesystem::path>& program_dir);

// The first line of the Windows "where" command's output, trimmed; none when it is empty.
std::optional<std::string> first_where_line(std::string_view output);

// The path of the 7-Zip console program, searched anew on every call; NotFound when none.
Result<std::filesystem::path, ArchiveError> locate_seven_zip();

// The listing command: "l -slt -ba -sccUTF-8 -spd ARCHIVE" with the password (trimmed) or,
// when there is none or it is blank, the placeholder as one line on standard input. Never on
// the command line, where other local users could read it. The console is UTF-8 on every
// system, and the archive's path is never read as a wildcard pattern.
platform::Command list_command(const std::filesystem::path& seven_zip,
                               const std::filesystem::path& archive,
                               const std::optional<std::string>& password);
// The same listing with 7-Zip's full report ("-ba" left out), which names what is wrong with
// an archive that "-ba" only fails.
platform::Command list_report_command(const std::filesystem::path& seven_zip,
                                      const std::filesystem::path& archive,
                                      const std::optional<std::string>& password);
// What 7-Zip's full report says is wrong: its "ERRORS:" and "WARNINGS:" blocks, heading lines
// included, one line each; failing those, its last 40 lines that are neither blank nor
// record fields; empty when there are none.
std::string listing_problems(std::string_view report);

// Parses the standard output of a successful "l -slt -ba" into entries, in listing order.
std::vector<ArchiveEntry> parse_technical_listing(std::string_view output);

// True when 7-Zip's message names a password failure.
bool looks_like_password_error(std::string_view text);

// The archive's entries as 7-Zip lists them. Io when 7-Zip cannot be run; BadPassword or
// Failed when it exits with a non-zero code. A failure that 7-Zip explains on no stream but
// its full report carries that report's problems.
Result<std::vector<ArchiveEntry>, ArchiveError> list_entries(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password);

// The extension counts of the files (not folders) among the entries, ascending by extension.
std::vector<ExtensionCount> histogram_of(const std::vector<ArchiveEntry>& entries);

// A new listing of the archive, counted by histogram_of.
Result<std::vector<ExtensionCount>, ArchiveError> extension_histogram(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password);

}  // namespace quarvelin::archive
