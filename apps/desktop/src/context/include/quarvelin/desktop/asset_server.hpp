// Answers the page requests of the application's windows from the context's asset table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/desktop/context.hpp"

namespace quarvelin::desktop {

struct ServedAsset {
  std::string key;           // the asset-table key served
  std::string content_type;  // by the key's extension
  std::string body;          // HTML pages carry the page policy in a <meta> element
};

// The answer to a request for the URL path `raw_path`, as it stands in the URL (percent-encoded):
// the path decoded (invalid UTF-8 replaced), one trailing "/" removed, an empty path standing for
// "/index.html"; when it is not a key, the path with ".html", the path with "/index.html", then
// "/index.html" are tried in turn. None when not even the page shell decodes.
std::optional<ServedAsset> serve_asset(const ApplicationContext& context,
                                       std::string_view raw_path);

// The policy text of a page: the context's policy with the page hashes of `page` in
// "script-src".
std::string page_policy(const ApplicationContext& context, std::string_view page);

// The content type of an asset-table key, by its extension.
std::string_view content_type_for(std::string_view key);

}  // namespace quarvelin::desktop
