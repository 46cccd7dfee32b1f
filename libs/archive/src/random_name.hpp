// The random part of the names the engine gives its own files and folders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvelin::archive {

inline constexpr std::string_view kRandomNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t kRandomNameLength = 6;

// kRandomNameLength characters of kRandomNameAlphabet, drawn anew each time.
std::string random_name_part();

}  // namespace quarvelin::archive
