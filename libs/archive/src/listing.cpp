// The pure side of locating and listing: candidate lists, the listing command and the
// parsers of 7-Zip's answers.
#include <cctype>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>

#include "password.hpp"
#include "quarvelin/archive/extension.hpp"
#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Joins with "\" unless the folder already ends with a separator.
std::string windows_join(std::string folder, std::string_view part) {
  // The separator is never doubled. For example, "C:\\x\\" joined with "7z.exe" gives
  // "C:\\x\\7z.exe".
  if (folder.empty() || !is_separator(folder.back())) folder += '\\';
  folder += part;
  return folder;
}

// The program's folder, then the same sub-folders that are searched on Windows.
std::vector<std::vector<std::string_view>> candidate_folders() {
  return {{}, {"resources"}, {"_up_", "_up_", "_up_", "third_party", "7zip", "x64"}};
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // A single leading "+" is allowed. Anything else that from_chars does not consume whole, such as
  // "12a", "-1" or an overflowing value, gives none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A field's value without white space at either end. A value that begins and ends with a
// printable ASCII character, as 7-Zip's values do, has none to remove.
std::string_view trimmed_value(std::string_view text) {
  const auto printable = [](char c) { return c > ' ' && c < '\x7F'; };
  if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
  return platform::trim_unicode(text);
}

bool parse_flag(std::string_view text) {
  // Only "+" or "true" in any letter case count as yes; any other text, empty text included, is
  // no.
  return text == "+" || platform::ascii_iequals(text, "true");
}

// A drive letter, a colon and a separator; \\server\share; or \\?\ and \\.\ paths.
bool is_windows_absolute(std::string_view path) {
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
      path[1] == ':' && is_separator(path[2])) {
    return true;
  }
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) return true;
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return false;
  const std::string_view rest = path.substr(2);
  const std::size_t sep = rest.find_first_of("\\/");
  // The UNC form needs a non-empty server, a separator, and a share that does not begin with
  // another separator. For example, "\\\\srv\\share" is absolute, but "\\\\srv", "\\\\srv\\" and
  // "\\\\\\share" are not.
  return sep != std::string_view::npos && sep > 0 && sep + 1 < rest.size() &&
         !is_separator(rest[sep + 1]);
}

}  // namespace

std::vector<std::string> windows_seven_zip_candidates(
    const std::optional<std::string>& env_value,
    const std::optional<std::filesystem::path>& program_dir, std::string_view source_dir) {
  std::vector<std::string> out;
  // The order of the candidates is the order of preference: the environment value first, then the
  // three folders under the program's folder, then the source tree, then the two standard install
  // folders.
  if (env_value) out.push_back(*env_value);
  if (program_dir) {
    for (const auto& parts : candidate_folders()) {
      std::string folder = platform::path_to_utf8(*program_dir);
      for (const auto part : parts)
        folder = windows_join(std::move(folder), part);
      out.push_back(windows_join(std::move(folder), "7z.exe"));
    }
  }
  // The forward-slash relative part is appended as it is; nothing here resolves the "..".
  out.push_back(windows_join(std::string(source_dir), "../../third_party/7zip/x64/7z.exe"));
  out.emplace_back("C:\\Program Files\\7-Zip\\7z.exe");
  out.emplace_back("C:\\Program Files (x86)\\7-Zip\\7z.exe");
  return out;
}

std::vector<std::filesystem::path> posix_seven_zip_candidates(
    const std::optional<std::string>& env_value,
    const std::optional<std::filesystem::path>& program_dir) {
  std::vector<std::filesystem::path> out;
  if (env_value) out.push_back(platform::path_from_utf8(*env_value));
  if (program_dir) {
    for (const auto& parts : candidate_folders()) {
      std::filesystem::path folder = *program_dir;
      for (const auto part : parts)
        folder /= platform::path_from_utf8(part);
      // Both names are tried in each folder, "7z" before "7zz". This list has no fixed system
      // folders, unlike the Windows list.
      out.push_back(folder / "7z");
      out.push_back(folder / "7zz");
    }
  }
  return out;
}

std::optional<std::string> first_where_line(std::string_view output) {
  const std::string text = platform::utf8_lossy(output);
  std::string_view line = text;
  // Only text before the first line feed counts, without its carriage return. Output with no line
  // feed is taken whole, and blank output gives none.
  if (const auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  line = platform::trim_unicode(line);
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

platform::Command list_command(const std::filesystem::path& seven_zip,
                               const std::filesystem::path& archive,
                               const std::optional<std::string>& password) {
  platform::Command command;
  command.program = seven_zip;
  // The order matters: `list_report_command` removes "-ba" by its position, 2.
  command.args = {"l", "-slt", "-ba", "-sccUTF-8", "-spd", platform::path_to_utf8(archive)};
  // Without a usable password, a placeholder line is sent, so standard input always carries
  // exactly one line.
  command.stdin_bytes = password_line(password).value_or(std::string(kPlaceholderPassword) + "\n");
  return command;
}

platform::Command list_report_command(const std::filesystem::path& seven_zip,
                                      const std::filesystem::path& archive,
                                      const std::optional<std::string>& password) {
  platform::Command command = list_command(seven_zip, archive, password);
  // Index 2 is "-ba" only while `list_command` keeps "l", "-slt", "-ba" first.
  command.args.erase(command.args.begin() + 2);  // "-ba"
  return command;
}

std::string listing_problems(std::string_view report) {
  constexpr std::size_t kTailLines = 40;
  std::vector<std::string_view> blocks;
  std::deque<std::string_view> others;
  // Lines under an "ERRORS:" or "WARNINGS:" header are kept, the header included, until a blank,
  // field or dash-only separator line ends the block. Field and separator lines are never kept. If
  // no block is found, the last 40 other lines are used instead.
  bool in_block = false;
  while (!report.empty()) {
    const std::size_t lf = report.find('\n');
    std::string_view line = report.substr(0, lf);
    report.remove_prefix(lf == std::string_view::npos ? report.size() : lf + 1);
    line = platform::trim_unicode_end(line);
    const bool field = line.find(" = ") != std::string_view::npos || line.ends_with(" =");
    const bool separator = !line.empty() && line.find_first_not_of('-') == std::string_view::npos;
    if (line == "ERRORS:" || line == "WARNINGS:") {
      in_block = true;
    } else if (line.empty() || field || separator) {
      in_block = false;
      continue;
    }
    if (in_block) {
      blocks.push_back(line);
    } else {
      others.push_back(line);
      if (others.size() > kTailLines) others.pop_front();
    }
  }
  std::string text;
  // The deque is copied into a vector only so that both branches of the conditional have one type.
  for (const auto line : blocks.empty() ? std::vector(others.begin(), others.end()) : blocks) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::vector<ArchiveEntry> parse_technical_listing(std::string_view output) {
  std::vector<ArchiveEntry> entries;
  // A record opens at "Path = " and closes at a blank line. Size, Folder and Encrypted lines fill
  // the last record only while it is open, and any such line outside a record is ignored.
  bool open = false;  // the last of `entries` is the open record
  const char* at = output.data();
  const char* const end = at + output.size();
  while (at < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    std::string_view line(at, static_cast<std::size_t>((lf ? lf : end) - at));
    at = lf ? lf + 1 : end;
    // A carriage return is removed only when a line feed follows, so a final unterminated line
    // keeps it.
    if (lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      open = false;
      continue;
    }
    // Most lines are other fields: the first letter sets most of them aside.
    switch (line.front()) {
      case 'P':
        if (line.starts_with("Path = ")) {
          // The path is kept verbatim, without trimming. Size defaults to 0 and both flags to
          // false until their lines arrive.
          entries.push_back(ArchiveEntry{std::string(line.substr(7)), 0, false, false});
          open = true;
        }
        break;
      case 'S':
        if (open && line.starts_with("Size = ")) {
          // A size that does not parse counts as 0.
          entries.back().size = parse_unsigned(trimmed_value(line.substr(7))).value_or(0);
        }
        break;
      case 'F':
        if (open && line.starts_with("Folder = ")) {
          entries.back().is_folder = parse_flag(trimmed_value(line.substr(9)));
        }
        break;
      case 'E':
        if (open && line.starts_with("Encrypted = ")) {
          entries.back().encrypted = parse_flag(trimmed_value(line.substr(12)));
        }
        break;
      default:
        break;
    }
  }
  // 7-Zip may describe the archive file itself first, under its absolute path.
  if (!entries.empty() && is_windows_absolute(entries.front().path)) {
    entries.erase(entries.begin());
  }
  return entries;
}

bool looks_like_password_error(std::string_view text) {
  // A case-insensitive substring match: the text is lowered in ASCII only, and the phrases are
  // already lower case.
  const std::string folded = platform::ascii_lower(text);
  for (const std::string_view phrase :
       {"wrong password", "incorrect password", "password is incorrect", "cannot open encrypted",
        "encrypted archive"}) {
    if (folded.find(phrase) != std::string::npos) return true;
  }
  return false;
}

std::vector<ExtensionCount> histogram_of(const std::vector<ArchiveEntry>& entries) {
  std::map<std::string, std::uint64_t> counts;  // std::string orders bytes as unsigned
  for (const auto& entry : entries) {
    // Folders and entries without an extension are skipped. Extensions are lowered, so "A.TXT" and
    // "b.txt" count together as "txt".
    if (entry.is_folder) continue;
    if (const auto ext = entry_extension_of(entry.path)) ++counts[platform::ascii_lower(*ext)];
  }
  std::vector<ExtensionCount> rows;
  rows.reserve(counts.size());
  for (auto& [ext, count] : counts)
    rows.push_back({ext, count});
  return rows;
}

}  // namespace quarvelin::archive
