/*
 * Holds one shared object per type, guarded by a mutex. Inserting a type that is already present
 * keeps the first object and returns false.
 */
#include "quarvelin/host/state_registry.hpp"

namespace quarvelin::host {

bool StateRegistry::insert(std::type_index type, std::shared_ptr<void> state) {
  std::lock_guard lock(mutex_);
  return states_.emplace(type, std::move(state)).second;
}

std::shared_ptr<void> StateRegistry::find(std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto found = states_.find(type);
  return found == states_.end() ? nullptr : found->second;
}

}  // namespace quarvelin::host
