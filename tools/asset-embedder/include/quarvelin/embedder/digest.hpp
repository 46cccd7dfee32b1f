// Base64 and the script-source form a content security policy names a script by.
#pragma once

#include <string>
#include <string_view>

namespace quarvelin::embedder {

// Standard Base64 with padding.
std::string base64(std::string_view bytes);
// "'sha256-" followed by the Base64 of the script's SHA-256 and "'" (53 characters).
std::string script_hash(std::string_view script);

}  // namespace quarvelin::embedder
