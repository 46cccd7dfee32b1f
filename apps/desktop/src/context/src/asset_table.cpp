/*
 * Holds the embedded front end as a path-sorted list of Brotli streams and decompresses an entry
 * on each lookup. The constructor sorts the list once so that get can binary-search it.
 * page_hashes combines the shared script hashes with per-page digests for the policy text.
 */
#include "quarvelin/desktop/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "embedded_data.hpp"

namespace quarvelin::desktop {
namespace {

bool by_path(const EmbeddedAsset& a, const EmbeddedAsset& b) {
  return a.path < b.path;
}

// The bytes of one complete Brotli stream; none when it is damaged, cut short or followed by
// anything.
std::optional<std::string> brotli_decode(std::string_view stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  // A decoder that cannot be created is reported as memory exhaustion, not as a missing asset.
  if (!decoder) throw std::bad_alloc();
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  std::string out;
  for (;;) {
    // No output buffer is passed. The decoder keeps its output internally, and the loop below
    // drains it with TakeOutput after every step.
    std::size_t available_out = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.append(reinterpret_cast<const char*>(chunk), size);
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // A complete stream followed by leftover bytes counts as a failure.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    // All input was supplied at once, so NEEDS_MORE_INPUT means the stream was cut short. That
    // result and ERROR both yield none.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace

AssetTable::AssetTable(std::vector<EmbeddedAsset> assets, std::vector<std::string> script_hashes,
                       PageDigests page_digests)
    : assets_(std::move(assets)),
      script_hashes_(std::move(script_hashes)),
      page_digests_(std::move(page_digests)) {
  // get's lower_bound depends on this order. When paths repeat, get returns one of the entries
  // with that path.
  std::sort(assets_.begin(), assets_.end(), by_path);
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const auto it =
      std::lower_bound(assets_.begin(), assets_.end(), EmbeddedAsset{path, {}}, by_path);
  if (it == assets_.end() || it->path != path) return std::nullopt;
  return brotli_decode(it->brotli);
}

std::vector<std::string_view> AssetTable::paths() const {
  std::vector<std::string_view> out;
  for (const auto& asset : assets_)
    out.push_back(asset.path);
  return out;
}

std::vector<std::string> AssetTable::page_hashes(std::string_view page) const {
  // Shared hashes come first, and a page with no entry in the map gets only these.
  std::vector<std::string> out = script_hashes_;
  if (const auto it = page_digests_.find(page); it != page_digests_.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

AssetTable embedded_asset_table() {
  const auto assets = embedded::assets();
  const auto hashes = embedded::script_hashes();
  // The page shell holds no inline script or style of its own.
  return AssetTable({assets.begin(), assets.end()}, {hashes.begin(), hashes.end()},
                    {{"/index.html", {}}});
}

}  // namespace quarvelin::desktop
