/*
 * Encodes bytes as padded Base64 and builds a script's content-security-policy hash source from
 * its SHA-256 digest.
 */
#include "quarvelin/embedder/digest.hpp"

#include <algorithm>
#include <cstdint>

#include "quarvelin/platform/sha256.hpp"

namespace quarvelin::embedder {

std::string base64(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes per group; only the last group can be shorter.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j)
      group = group << 8 | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
    // n bytes fill n + 1 characters and '=' pads the rest. For "f" (0x66) the group is 0x660000,
    // giving 'Z' (25) and 'g' (32), then "==".
    for (std::size_t j = 0; j < 4; ++j)
      out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3f] : '=';
  }
  return out;
}

std::string script_hash(std::string_view script) {
  const platform::Sha256Digest digest = platform::sha256(script);
  // The 32 digest bytes give 44 Base64 characters, and the quoted prefix and closing quote bring
  // it to 53.
  const std::string_view raw(reinterpret_cast<const char*>(digest.data()), digest.size());
  return "'sha256-" + base64(raw) + "'";
}

}  // namespace quarvelin::embedder
