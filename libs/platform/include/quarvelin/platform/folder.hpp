// An open folder whose entries are reached relative to it: a name (one component, never a
// path) is looked up, opened, moved or removed in this very folder, and no link below it is
// ever followed: an entry at a name is opened itself, and a link there is never entered.
//
// POSIX: the folder is a descriptor and every call goes relative to it (openat, renameat,
// unlinkat...). The folder itself may be renamed or removed meanwhile; the calls still act
// in the folder that was opened (or fail once it is gone), never at its old path.
//
// Windows: the folder is a handle opened without FILE_SHARE_DELETE, so while the Folder lives
// nobody can rename or remove that folder, this process included: a folder is moved or
// removed only after every Folder open on it is gone (a parent's Folder may stay). Entries
// are opened relative to the handle (NtCreateFile with the handle as root), as reparse
// points themselves; renames and deletes go by the entry's own handle. Where the system has
// no rename relative to a folder handle (Wine, some file systems), the target folder is
// named by the full path the system resolves from its handle; where it cannot delete past
// the read-only attribute, the attribute is cleared first. Copies go by path
// (CopyFileExW), under the held folders, from the path the folder resolved to when it was
// opened. Only a name surrogate (a symbolic link, a junction: see reparse_tag.hpp) is a
// link; a folder or file with any other reparse point (a cloud client's) is a folder or file.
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
  // caller named). A file there is an error.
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
  // Opens the folder at the name; a link or anything else that is not a folder is an error,
  // also when it was put there after a look-up.
  Result<Folder, IoError> open_folder(const std::filesystem::path& name) const;
  // Creates a folder at the name (an existing entry is an error, AlreadyExists); otherwise
  // the system's defaults apply. A private one is for this user alone: on POSIX mode 0700;
  // on Windows hidden, owned by the user's account, with a protected DACL (nothing inherited
  // from this folder) that grants the user alone full control, inherited in turn by all that
  // is made inside it.
  Result<void, IoError> make_folder(const std::filesystem::path& name, bool private_folder) const;
  // Moves the entry at the name to `to_name` in `to`, on the same volume. A folder at the
  // target is never replaced. With `replace`, a file or link at the target is replaced in
  // one step (on Windows a link that is a directory entry, such as a junction, cannot be
  // replaced: the system refuses); without it, an entry at the target is never replaced and
  // the move fails with AlreadyExists. On Windows the entry keeps the rights it has: what
  // `to` passes down to what is made in it is not applied to what is moved there.
  Result<void, IoError> move(const std::filesystem::path& name, const Folder& to,
                             const std::filesystem::path& to_name, bool replace) const;
  // Removes a file or link at the name (a link itself, never what it leads to); a read-only
  // file goes too. A removal that fails is an error.
  Result<void, IoError> remove_file(const std::filesystem::path& name) const;
  // Removes the empty folder at the name (read-only or not).
  Result<void, IoError> remove_empty_folder(const std::filesystem::path& name) const;
  // Removes the entry at the name with everything below it, read-only files included, never
  // through a link. Nothing at the name is no error; anything that cannot be removed is.
  Result<void, IoError> remove_tree(const std::filesystem::path& name) const;
  // The entries of this folder, in the order the system lists them.
  Result<DirectoryReader, IoError> list() const;

  // Whether the entry at the name is a folder (not a link) that this user made for itself
  // alone, as make_folder(name, true) makes one: on POSIX owned by this user with no rights
  // for anybody else; on Windows owned by this user's account (its SID), with a DACL that
  // grants nothing to anybody but the user and the system itself (LocalSystem).
  Result<bool, IoError> is_own_private_folder(const std::filesystem::path& name) const;
  // Takes this folder's lock, which this object then holds for as long as it lives: false when
  // another holds it, any other Folder in this process or another. On POSIX an advisory lock
  // (flock) on the folder itself. On Windows a second handle to the folder that asks to write
  // to it (FILE_ADD_FILE) and shares only reading: another such handle meets a sharing
  // violation, opening the folder to work in it goes on, and the folder cannot be removed
  // while the lock is held. On Windows nothing can be moved into a locked folder either (the
  // system opens a move's target folder for writing); what is in it can be made, moved out
  // and removed.
  Result<bool, IoError> try_lock() const;

  // Creates a file at the name with the bytes, never replacing anything: an entry there is an
  // error. On POSIX for its owner alone (0600); on Windows with the rights this folder passes
  // down.
  Result<void, IoError> write_new_file(const std::filesystem::path& name,
                                       std::string_view bytes) const;
  // Up to `limit` bytes of the file at the name; a link or folder there is an error.
  Result<std::string, IoError> read_file(const std::filesystem::path& name,
                                         std::size_t limit) const;
  // Copies the file at the name to a new file at `to_name` in `to`, which may be on another
  // volume: its bytes, permission bits (on Windows its attributes) and modification time. A
  // link or folder at the name is an error, and so is an entry at the target
  // (AlreadyExists); a copy that fails part way is removed again.
  Result<void, IoError> copy_file(const std::filesystem::path& name, const Folder& to,
                                  const std::filesystem::path& to_name) const;
  // What the link at the name leads to, as it is stored. Not on Windows (ERROR_NOT_SUPPORTED):
  // 7-Zip writes links there only when asked to (-snl), and it never is.
  Result<std::filesystem::path, IoError> read_link(const std::filesystem::path& name) const;
  // Creates a link at the name that leads to `target`, stored as given. Not on Windows.
  Result<void, IoError> make_link(const std::filesystem::path& name,
                                  const std::filesystem::path& target) const;
  // The folder's full path as the system resolves it now (links on the way resolved; on
  // Windows in the extended-length form, "\\?\C:\..."); the path it was opened by where the
  // system cannot tell.
  std::filesystem::path resolved_path() const;
  // Gives the entry at the name, and everything below it, the rights this folder passes on to
  // what is made in it, in place of those it brought from where it was moved. On Windows a
  // move keeps an entry's rights, so what comes from a private folder would stay private;
  // nothing to do on POSIX, where a move changes no permission bits. On Windows each entry
  // keeps its owner and gets a DACL with nothing of its own and nothing protected, as if it
  // had been made here, each folder before what is in it; a link takes the rights for itself
  // and is never entered. An entry to which its folder passes nothing down (the folder has no
  // DACL, or no entry such an entry inherits) is left as it is, as one made there would take
  // its maker's default rights; so is all on a volume that keeps no rights (FAT). What below
  // the entry cannot be given its rights is passed over, and the first such failure is told
  // at the end.
  Result<void, IoError> inherit_rights(const std::filesystem::path& name) const;

  struct Impl;

 private:
  explicit Folder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether the error says that nothing is at the path.
bool is_not_found(const IoError& error);
// Whether the error says that a move must cross from one volume to another.
bool is_cross_device(const IoError& error);
// Whether the error may pass by itself in a moment: on Windows a sharing violation, a lock
// violation or a refusal (access denied) while another program has the entry open; never on
// POSIX.
bool is_transient(const IoError& error);

// This process's id.
std::int64_t current_process_id() noexcept;

}  // namespace quarvelin::platform
