#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvelin/desktop/asset_table.hpp"
#include "quarvelin/embedder/digest.hpp"
#include "quarvelin/host/qt/application.hpp"

namespace quarvelin::desktop {
namespace {

// The page policy names by their digests exactly the scripts the framework places in pages.
TEST(InjectedScripts, AreTheOnesThePagePolicyAllows) {
  const auto scripts = host::qt::injected_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  std::vector<std::string> hashes;
  for (const auto& script : scripts)
    hashes.push_back(embedder::script_hash(script));
  const auto table = embedded_asset_table();
  const auto allowed = table.script_hashes();
  EXPECT_EQ(hashes, std::vector<std::string>(allowed.begin(), allowed.end()));
}

}  // namespace
}  // namespace quarvelin::desktop
