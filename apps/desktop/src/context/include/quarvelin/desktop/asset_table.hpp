// The embedded front end: every file of the page's build as one Brotli stream under its URL
// path, and the script hashes the page policy names.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::desktop {

// One embedded file. Both texts refer to constant data that outlives the table.
struct EmbeddedAsset {
  std::string_view path;    // the URL path, beginning with "/"
  std::string_view brotli;  // the file's bytes as one Brotli stream
};

class AssetTable {
 public:
  // Page path -> the policy sources of that page's own inline scripts and styles.
  using PageDigests = std::map<std::string, std::vector<std::string>, std::less<>>;

  AssetTable(std::vector<EmbeddedAsset> assets, std::vector<std::string> script_hashes,
             PageDigests page_digests);

  // The asset's bytes, decompressed anew on every call; none when the path is not a key or its
  // stream does not decode.
  std::optional<std::string> get(std::string_view path) const;
  // Every key, sorted.
  std::vector<std::string_view> paths() const;
  // The policy sources of the scripts the host places in every page.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // The script hashes followed by the page's own digests.
  std::vector<std::string> page_hashes(std::string_view page) const;

 private:
  std::vector<EmbeddedAsset> assets_;  // sorted by path
  std::vector<std::string> script_hashes_;
  PageDigests page_digests_;
};

// The page built into the program, with the hashes of Qt WebChannel's qwebchannel.js and of
// the host's page guard, in that order.
AssetTable embedded_asset_table();

}  // namespace quarvelin::desktop
