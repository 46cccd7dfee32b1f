// Opens a path with the system's handler: a folder in the file manager, a file with the
// program associated with it.
#pragma once

#include <filesystem>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// Windows: the shell's "open" verb. Elsewhere: xdg-open, whose failure is reported with its
// exit status; one that is still running after a few seconds counts as having opened.
Result<void, IoError> open_with_system_handler(const std::filesystem::path& path);

}  // namespace quarvelin::platform
