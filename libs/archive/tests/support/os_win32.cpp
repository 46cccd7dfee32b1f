// The test helpers that differ per system: Windows, where the tests that need them skip.
#include "../support.hpp"

namespace quarvelin::archive::testing {

bool give_to_another_user(const fs::path&) {
  return false;
}

bool set_immutable(const fs::path&, bool) {
  return false;
}

DescriptorLimit::DescriptorLimit(std::uint64_t) {}
DescriptorLimit::~DescriptorLimit() = default;

std::optional<MountedRun> run_with_private_mounts(
    const std::string&, const std::vector<std::pair<fs::path, std::uint64_t>>&) {
  return std::nullopt;
}

}  // namespace quarvelin::archive::testing
