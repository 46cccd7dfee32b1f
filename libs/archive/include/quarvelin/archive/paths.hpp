// Paths as the engine hands them to the system.
#pragma once

#include <filesystem>

namespace quarvelin::archive {

// The path as the engine hands it to the system: on Windows absolute, with "\" separators
// and in the extended-length form, so that names the ordinary path rules would alter (a
// trailing "." or " ", CON, nul.txt) and paths past 260 characters are reached as they are;
// elsewhere the path unchanged.
std::filesystem::path exact_path(const std::filesystem::path& path);

}  // namespace quarvelin::archive
