// The extract and test commands 7-Zip is given for one target.
#include "password.hpp"
#include "quarvelin/archive/extract.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {

// Gives the Windows extended-length form of a path. A path already starting with "\\?\" comes back
// unchanged. A UNC path such as "\\server\share" becomes "\\?\UNC\server\share". Any other path,
// such as "C:\out", gets "\\?\" in front.
std::filesystem::path extended_length_path(const std::filesystem::path& path) {
  const std::string text = platform::path_to_utf8(path);
  std::string_view rest = text;
  if (rest.starts_with("\\\\?\\")) return path;
  if (rest.starts_with("\\\\")) {
    // Every leading pair of backslashes is dropped, not only the first, before "UNC\" is put in
    // their place.
    while (rest.starts_with("\\\\"))
      rest.remove_prefix(2);
    return platform::path_from_utf8("\\\\?\\UNC\\" + std::string(rest));
  }
  return platform::path_from_utf8("\\\\?\\" + text);
}

platform::Command extract_command(const std::filesystem::path& seven_zip,
                                  const ArchiveTarget& target, ConflictPolicy conflict,
                                  const std::optional<IncludeSwitches>& include, bool windows,
                                  const OutputFolder& output_folder,
                                  const std::optional<std::filesystem::path>& exclude_list) {
  // With a working folder of its own, 7-Zip must get paths that do not depend on ours.
  auto path_text = [windows](const std::filesystem::path& path) {
    std::error_code ec;
    // Windows paths are kept as given. Elsewhere the path is made absolute, and if that fails the
    // path is used as it was.
    const auto absolute = windows ? path : std::filesystem::absolute(path, ec);
    return platform::path_to_utf8(ec ? path : absolute);
  };
  platform::Command command;
  command.program = platform::path_from_utf8(path_text(seven_zip));
  // "-o." names the working folder, which on POSIX is the output folder itself, passed by its open
  // handle. Windows gets the full extended-length path instead.
  std::string output = "-o.";
  if (windows) {
    output = "-o" + platform::path_to_utf8(extended_length_path(output_folder.path));
  } else {
    command.working_dir = output_folder.path;
    command.working_folder_handle = output_folder.handle;
  }
  // A process group of its own lets stopping kill 7-Zip together with whatever it started.
  command.new_process_group = true;
  command.args = {"x",         "-y",   output,
                  "-bsp1",     "-bb1", std::string(conflict_switch(conflict)),
                  "-sccUTF-8", "-spd", path_text(target.path)};
  // Both list files are read as UTF-8, so the switch goes in once if either list is given.
  if ((include && include->list_file) || exclude_list) command.args.push_back("-scsUTF-8");
  if (include && include->list_file) command.args.push_back("-i@" + path_text(*include->list_file));
  if (exclude_list) command.args.push_back("-xr-@" + path_text(*exclude_list));
  if (include) {
    for (const auto& name : include->names)
      command.args.push_back("-i!" + name);
  }
  // The password reaches 7-Zip on standard input, never among the arguments.
  command.stdin_bytes = password_line(target.password);
  return command;
}

}  // namespace quarvelin::archive
