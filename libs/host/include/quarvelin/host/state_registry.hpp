// The application-state registry: one shared value per type, registered once and found by its
// type from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace quarvelin::host {

class StateRegistry {
 public:
  // Registers the state; when one of this type is already registered, that one stays and the
  // new one is dropped (false).
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    return insert(std::type_index(typeid(T)), std::move(state));
  }

  // The registered state of this type, or null.
  template <class T>
  std::shared_ptr<T> get() const {
    return std::static_pointer_cast<T>(find(std::type_index(typeid(T))));
  }

 private:
  bool insert(std::type_index type, std::shared_ptr<void> state);
  std::shared_ptr<void> find(std::type_index type) const;

  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace quarvelin::host
