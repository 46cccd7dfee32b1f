// The include-list file: its lines, its content and the private file itself.
#include "quarvelin/archive/include_list.hpp"

#include <system_error>

#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"
#include "random_name.hpp"

namespace quarvelin::archive {
namespace {

// How many random names are tried before giving up with the last "already exists" error.
constexpr int kIncludeListNameAttempts = 100;

}  // namespace

std::string include_list_line(std::string_view name) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Quoted only when the name begins or ends with a space or tab, begins with the byte order mark,
  // or is itself wrapped in quotes. For example, " a.txt" becomes "\" a.txt\"", while "a.txt" and
  // "" stay as they are.
  const bool altered =
      !name.empty() &&
      (blank(name.front()) || blank(name.back()) || name.starts_with(kByteOrderMark) ||
       (name.size() >= 2 && name.front() == '"' && name.back() == '"'));
  if (!altered) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

std::string include_list_content(const std::vector<std::string>& lines) {
  // Every line ends with "\n", the last one included. No lines gives an empty string.
  std::string content;
  for (const auto& line : lines) {
    content += line;
    content += '\n';
  }
  return content;
}

Result<IncludeList, platform::IoError> IncludeList::create(const std::filesystem::path& folder,
                                                           const std::vector<std::string>& lines,
                                                           std::string_view prefix) {
  std::optional<platform::IoError> last;
  for (int attempt = 0; attempt < kIncludeListNameAttempts; ++attempt) {
    const auto path =
        folder / platform::path_from_utf8(std::string(prefix) + random_name_part() + ".txt");
    auto file = platform::create_new_file(path);
    if (!file) {
      // Only a name that is already taken leads to another try; any other error returns at once.
      if (!platform::is_already_exists(file.error())) return err(file.error());
      last = file.error();
      continue;
    }
    // The object exists before the write, so a failed write or close removes the half-written file
    // through the destructor.
    IncludeList list(path);  // from here on the file goes away with `list`
    if (auto written = file->write_all(include_list_content(lines)); !written) {
      return err(written.error());
    }
    if (auto closed = file->close(); !closed) return err(closed.error());
    return list;
  }
  // Reached only when every attempt found its name taken, so `last` holds that error.
  return err(*last);
}

IncludeList::IncludeList(IncludeList&& other) noexcept : path_(std::move(other.path_)) {
  // Clearing the path keeps the moved-from object's destructor from deleting the file that is now
  // owned here.
  other.path_.clear();
}

IncludeList::~IncludeList() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);  // a failure to delete it is ignored
}

}  // namespace quarvelin::archive
