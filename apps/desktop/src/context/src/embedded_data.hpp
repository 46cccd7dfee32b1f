// The constant data the asset embedder generates from the page's build at build time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "quarvelin/desktop/asset_table.hpp"

namespace quarvelin::desktop::embedded {

// Sorted by path.
std::span<const EmbeddedAsset> assets();
// The policy sources of qwebchannel.js and of the host's page guard, in that order.
std::span<const std::string_view> script_hashes();
// 32 x 32 RGBA pixels drawn from the page's icon.
std::span<const std::uint8_t, 4096> default_window_icon();

}  // namespace quarvelin::desktop::embedded
