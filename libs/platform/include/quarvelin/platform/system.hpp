// Where things are: the running program, known folders, environment, program lookup.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// True on Windows builds.
bool is_windows() noexcept;

// The running program's full path (GetModuleFileNameW, /proc/self/exe).
Result<std::filesystem::path, IoError> current_exe();
// Its folder; none when the path cannot be obtained.
std::optional<std::filesystem::path> current_exe_dir();
// The user's temporary folder.
std::filesystem::path temp_dir();
// The roaming application-data folder (FOLDERID_RoamingAppData; here $XDG_CONFIG_HOME,
// else ~/.config); none when it cannot be resolved.
std::optional<std::filesystem::path> roaming_app_data_dir();

// How many processors this program may run on: those of its affinity mask
// (sched_getaffinity, GetProcessAffinityMask), not all the machine's. None when the system
// cannot tell.
std::optional<unsigned> available_processors();

// An environment variable as UTF-8; none when unset or when its value is not valid Unicode.
std::optional<std::string> env_var(std::string_view name);
// Sets an environment variable of this process from UTF-8 (the bytes as they are on POSIX),
// or removes it when the value is none.
void set_env_var(std::string_view name, const std::optional<std::string>& value);

// Looks a program up: the running program's folder, then (Windows) the system folder and the
// Windows folder, then each folder of PATH. The first existing file wins. On Windows a name
// without an extension also tries ".exe".
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace quarvelin::platform
