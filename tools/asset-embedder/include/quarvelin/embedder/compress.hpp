// Brotli compression of one asset into one stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvelin::embedder {

// The bytes as one Brotli stream at the given quality (0 to 11); none when the encoder fails.
std::optional<std::string> brotli_compress(std::string_view bytes, int quality = 11);

}  // namespace quarvelin::embedder
