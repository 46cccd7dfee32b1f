// SHA-256, Base64 and the script-source form a content security policy names a script by.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarvelin::embedder {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// Standard Base64 with padding.
std::string base64(std::string_view bytes);
// "'sha256-" followed by the Base64 of the script's SHA-256 and "'" (53 characters).
std::string script_hash(std::string_view script);

}  // namespace quarvelin::embedder
