#include "quarvelin/archive/extension.hpp"

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

bool is_separator(char c, bool windows) {
  return c == '/' || (windows && c == '\\');
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The last component by the rules of Windows paths ("\" and "/", a drive prefix) or, with
// `windows` false, of POSIX paths ("/" alone).
std::optional<std::string_view> last_component(std::string_view path, bool windows) {
  if (windows && path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
  }
  // Walk back over the components until one is neither empty nor ".".
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t begin = end;
    while (begin > 0 && !is_separator(path[begin - 1], windows))
      --begin;
    const std::string_view component = path.substr(begin, end - begin);
    if (!component.empty() && component != ".") {
      if (component == "..") return std::nullopt;
      return component;
    }
    end = begin == 0 ? 0 : begin - 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> file_name_of(std::string_view path) {
  return last_component(path, true);
}

NameParts split_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<std::string_view> extension_of(std::string_view path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  return split_file_name(*name).extension;
}

std::optional<std::string_view> entry_extension_of(std::string_view path) {
  const auto name = last_component(path, platform::is_windows());
  if (!name) return std::nullopt;
  return split_file_name(*name).extension;
}

std::optional<ArchiveFormat> archive_format_from_path(const std::filesystem::path& path) {
  // The lossy text stands in for the path: a replacement character can never spell a known
  // extension, so an extension that is not valid Unicode gives none as it should.
  const std::string text = platform::path_to_utf8(path);
  const auto ext = extension_of(text);
  if (!ext) return std::nullopt;
  const std::string folded = platform::ascii_lower(*ext);
  if (folded == "zip") return ArchiveFormat::zip;
  if (folded == "rar") return ArchiveFormat::rar;
  return std::nullopt;
}

}  // namespace quarvelin::archive
