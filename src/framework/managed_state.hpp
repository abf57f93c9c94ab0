// Managed state: one shared value per type, registered before the application
// is built and handed to command bodies by type. Read-only once built.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace korvane::framework {

class ManagedState {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    values_.insert_or_assign(std::type_index(typeid(T)), std::move(value));
  }
  // nullptr when no value of that type was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace korvane::framework
