/*
 * Keeps type-erased objects under numeric handles, with the stored type checked before a typed
 * lookup hands one out. One mutex guards the map and the counter, and removal moves objects out so
 * that they are released after unlocking.
 */
#include "bridge/resource_table.h"

namespace velumo::bridge {

std::uint32_t ResourceTable::add_entry(std::shared_ptr<void> object, std::type_index type) {
  std::lock_guard guard(lock_);
  // The first handle is 0, so 0 is a valid id and not a "none" marker.
  const std::uint32_t rid = next_++;
  objects_.emplace(rid, Entry{std::move(object), type});
  return rid;
}

Result<std::shared_ptr<void>> ResourceTable::take(std::uint32_t rid) {
  std::shared_ptr<void> object;
  {
    std::lock_guard guard(lock_);
    auto it = objects_.find(rid);
    if (it == objects_.end()) return fail(invalid_text(rid));
    object = std::move(it->second.object);
    objects_.erase(it);
  }
  return object;  // released outside the lock by the caller
}

void ResourceTable::clear() {
  // Declared outside the lock's scope: a destructor that calls back into this table would
  // otherwise deadlock.
  std::map<std::uint32_t, Entry> released;
  {
    std::lock_guard guard(lock_);
    released.swap(objects_);
  }
}

std::size_t ResourceTable::size() const {
  std::lock_guard guard(lock_);
  return objects_.size();
}

std::shared_ptr<void> ResourceTable::find(std::uint32_t rid, std::type_index type) const {
  std::lock_guard guard(lock_);
  auto it = objects_.find(rid);
  if (it == objects_.end() || it->second.type != type) return nullptr;
  return it->second.object;
}

std::string ResourceTable::invalid_text(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace velumo::bridge
