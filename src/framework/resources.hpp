// Native objects that the page holds by a numeric id (an update the checker
// found, for instance). The page only ever sees the id; closing it drops the
// table's reference. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace korvane::framework {

class ResourceTable {
 public:
  using Id = std::uint32_t;

  template <class T>
  Id add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    Id id = next_++;
    items_.emplace(id, Item{typeid(T), std::move(resource)});
    return id;
  }

  // The resource under id, or null when there is none or it is not a T.
  template <class T>
  std::shared_ptr<T> get(Id id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end() || it->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(it->second.object);
  }

  // False when nothing was held under id.
  bool close(Id id) {
    std::lock_guard lock(mutex_);
    return items_.erase(id) > 0;
  }

 private:
  struct Item {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  mutable std::mutex mutex_;
  std::map<Id, Item> items_;
  Id next_ = 1;
};

}  // namespace korvane::framework
