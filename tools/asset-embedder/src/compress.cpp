/*
 * Compresses a buffer in one call through Brotli's one-shot encoder, using the default window and
 * generic mode.
 */
#include "quarvelin/embedder/compress.hpp"

#include <brotli/encode.h>

#include <algorithm>

namespace quarvelin::embedder {

std::optional<std::string> brotli_compress(std::string_view bytes, int quality) {
  // Sized to the encoder's worst-case bound, never below 64 bytes, so the one-shot call has room
  // for the whole stream.
  std::string out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  // size now holds the byte count actually written.
  out.resize(size);
  return out;
}

}  // namespace quarvelin::embedder
