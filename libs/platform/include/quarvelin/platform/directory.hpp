// Folder listings, renames and look-ups that take each path exactly as given. On Windows a
// caller that gives the extended-length form ("\\?\C:\...") reaches every name a folder can
// hold (a trailing "." or " ", device names such as CON) and paths longer than 260
// characters; the functions here neither shorten nor rewrite a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

class Folder;

// What a listed entry is, as the listing gives it. A link is never a folder here: symbolic
// links and, on Windows, the reparse points that are name surrogates (symbolic links,
// junctions); a folder or file with another reparse point (a cloud client's placeholder) is
// a folder or file (see reparse_tag.hpp).
enum class EntryKind : std::uint8_t { file, folder, link };

struct DirectoryEntry {
  std::filesystem::path name;  // the last component only, in the system's own form
  EntryKind kind = EntryKind::file;
};

// The entries of one folder, in the order the system lists them, "." and ".." left out.
class DirectoryReader {
 public:
  static Result<DirectoryReader, IoError> open(const std::filesystem::path& folder);
  // The entries of an open folder (see folder.hpp).
  static Result<DirectoryReader, IoError> open(const Folder& folder);
  DirectoryReader(DirectoryReader&&) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) noexcept;
  ~DirectoryReader();

  // The next entry; none at the end. A failure to read on, or to learn an entry's kind where
  // the listing does not give it, is an error.
  Result<std::optional<DirectoryEntry>, IoError> next();

  struct Impl;

 private:
  explicit DirectoryReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The path of an entry of a folder: the folder, one separator, the name.
std::filesystem::path child_path(const std::filesystem::path& folder,
                                 const std::filesystem::path& name);

// Whether anything is at the path, a link that leads nowhere included (links are not
// followed). A look-up that fails counts as nothing there.
bool entry_exists(const std::filesystem::path& path);

}  // namespace quarvelin::platform
