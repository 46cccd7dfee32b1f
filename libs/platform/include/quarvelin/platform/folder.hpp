// An open folder whose entries are reached relative to it: a name is looked up, opened, moved
// or removed in this very folder, whatever is done meanwhile to the path that led to it, and
// no link below it is ever followed. On Windows the handle keeps the folder's full path (in
// the extended-length form when it was opened so) and works by path, checking for reparse
// points before it enters a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/platform/directory.hpp"
#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// What a look-up finds at a name: its kind (a link as a link) and its identity on its volume.
struct EntryInfo {
  EntryKind kind = EntryKind::file;
  std::uint64_t device = 0;
  std::uint64_t file_id = 0;
  std::uint64_t size = 0;  // a file's size in bytes; 0 for a folder
  friend bool operator==(const EntryInfo&, const EntryInfo&) = default;
};

class Folder {
 public:
  // Opens the folder at the path; links on the way to it are followed (it is the place the
  // caller named).
  static Result<Folder, IoError> open(const std::filesystem::path& path);
  Folder(Folder&&) noexcept;
  Folder& operator=(Folder&&) noexcept;
  ~Folder();

  // The path the folder was opened by (for a child: the parent's path, a separator, the name).
  const std::filesystem::path& path() const noexcept;
  // The system's handle: a file descriptor on POSIX, a HANDLE on Windows.
  std::intptr_t native() const noexcept;

  // What is at the name, not following a link; none when nothing is there.
  Result<std::optional<EntryInfo>, IoError> look_up(const std::filesystem::path& name) const;
  // Opens the folder at the name; a link or anything else that is not a folder is an error.
  Result<Folder, IoError> open_folder(const std::filesystem::path& name) const;
  // Creates a folder at the name (an existing entry is an error, AlreadyExists). A private
  // one is for its owner alone (mode 0700) on POSIX, and hidden with the user's default
  // rights on Windows; otherwise the system's defaults apply.
  Result<void, IoError> make_folder(const std::filesystem::path& name, bool private_folder) const;
  // Moves the entry at the name to `to_name` in `to`, on the same volume. With `replace`, a
  // file or link at the target is replaced atomically; without it, an entry at the target is
  // never replaced and the move fails with AlreadyExists.
  Result<void, IoError> move(const std::filesystem::path& name, const Folder& to,
                             const std::filesystem::path& to_name, bool replace) const;
  // Removes a file or link at the name (a link itself, never what it leads to).
  Result<void, IoError> remove_file(const std::filesystem::path& name) const;
  // Removes the empty folder at the name.
  Result<void, IoError> remove_empty_folder(const std::filesystem::path& name) const;
  // Removes the entry at the name with everything below it, never through a link. Nothing at
  // the name is no error.
  Result<void, IoError> remove_tree(const std::filesystem::path& name) const;
  // The entries of this folder, in the order the system lists them.
  Result<DirectoryReader, IoError> list() const;

  // Whether the entry at the name is a folder that this user made for itself alone, as
  // make_folder(name, true) makes one: on POSIX owned by this user with no rights for
  // anybody else; on Windows owned by this user's account.
  Result<bool, IoError> is_own_private_folder(const std::filesystem::path& name) const;
  // Takes this folder's lock, which this object then holds for as long as it lives: false when
  // another holds it, in this process or another. On POSIX an advisory lock (flock) on the
  // folder itself; on Windows a handle that keeps the folder from being removed.
  Result<bool, IoError> try_lock() const;

  // Creates a file at the name for its owner alone with the bytes; an entry there is an error.
  Result<void, IoError> write_new_file(const std::filesystem::path& name,
                                       std::string_view bytes) const;
  // Up to `limit` bytes of the file at the name; a link there is an error.
  Result<std::string, IoError> read_file(const std::filesystem::path& name,
                                         std::size_t limit) const;
  // Copies the file at the name to a new file at `to_name` in `to`, which may be on another
  // volume: its bytes, permission bits and modification time. An entry at the target is an
  // error (AlreadyExists); a copy that fails part way is removed again.
  Result<void, IoError> copy_file(const std::filesystem::path& name, const Folder& to,
                                  const std::filesystem::path& to_name) const;
  // What the link at the name leads to, as it is stored.
  Result<std::filesystem::path, IoError> read_link(const std::filesystem::path& name) const;
  // Creates a link at the name that leads to `target`, stored as given.
  Result<void, IoError> make_link(const std::filesystem::path& name,
                                  const std::filesystem::path& target) const;
  // The folder's full path as the system resolves it now (links on the way resolved); the
  // path it was opened by where the system cannot tell.
  std::filesystem::path resolved_path() const;

  struct Impl;

 private:
  explicit Folder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether the error says that nothing is at the path.
bool is_not_found(const IoError& error);
// Whether the error says that a move must cross from one volume to another.
bool is_cross_device(const IoError& error);
// Whether the error may pass by itself in a moment: on Windows a sharing violation or a
// refusal while another program has the entry open; never on POSIX.
bool is_transient(const IoError& error);

// This process's id.
std::int64_t current_process_id() noexcept;

}  // namespace quarvelin::platform
