// Text helpers shared by every library: UTF-8 with invalid sequences replaced, Unicode
// trimming, ASCII-only case folding, and paths as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarvelin::platform {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);
// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Trims characters with the Unicode White_Space property at both ends (input is UTF-8).
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);
// True when the text holds nothing but Unicode white space (or is empty).
bool is_blank_unicode(std::string_view text);

// Folds the ASCII letters A-Z to a-z; every other byte stays.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// A path as UTF-8 text; characters that cannot be represented become U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);
// True when the path's native form converts to Unicode without loss.
bool path_is_unicode(const std::filesystem::path& path);
// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace quarvelin::platform
