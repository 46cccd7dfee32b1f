// The include-list file through which a filter's selection reaches 7-Zip.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::archive {

// The include-list line that names exactly this entry: the name itself, or, when 7-Zip's
// list-file reader would alter it (it trims blanks and tabs, drops a byte-order mark at the
// file's start and takes off surrounding double quotes), the name in double quotes, which
// the reader takes off again and leaves the rest as it is.
std::string include_list_line(std::string_view name);

// The include-list file's content: each line as UTF-8 followed by a line feed.
std::string include_list_content(const std::vector<std::string>& lines);

// The filter's include-list file: created new ("quarvelin-select-XXXXXX.txt", readable by its
// owner only) in a folder, written and closed; deleted when the object goes away. The same
// serves for the list of names skip leaves out, under another prefix.
class IncludeList {
 public:
  static Result<IncludeList, platform::IoError> create(
      const std::filesystem::path& folder, const std::vector<std::string>& lines,
      std::string_view prefix = "quarvelin-select-");
  IncludeList(IncludeList&& other) noexcept;
  IncludeList& operator=(IncludeList&&) = delete;
  IncludeList(const IncludeList&) = delete;
  IncludeList& operator=(const IncludeList&) = delete;
  ~IncludeList();
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit IncludeList(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace quarvelin::archive
