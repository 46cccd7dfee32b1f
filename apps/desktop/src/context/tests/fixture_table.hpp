// Small asset tables made at test time, over streams the fixture owns.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "quarvelin/desktop/asset_table.hpp"
#include "quarvelin/embedder/compress.hpp"

namespace quarvelin::desktop::testing {

class FixtureTable {
 public:
  // The file, compressed as the embedder does.
  FixtureTable& file(std::string path, std::string_view bytes) {
    return stream(std::move(path), *embedder::brotli_compress(bytes));
  }
  // A stream as it is, damaged or not.
  FixtureTable& stream(std::string path, std::string bytes) {
    const std::string& p = storage_.emplace_back(std::move(path));
    const std::string& s = storage_.emplace_back(std::move(bytes));
    assets_.push_back({p, s});
    return *this;
  }
  AssetTable table(std::vector<std::string> script_hashes = {"'sha256-one'", "'sha256-two'"},
                   AssetTable::PageDigests page_digests = {}) const {
    return AssetTable(assets_, std::move(script_hashes), std::move(page_digests));
  }

 private:
  std::deque<std::string> storage_;
  std::vector<EmbeddedAsset> assets_;
};

}  // namespace quarvelin::desktop::testing
