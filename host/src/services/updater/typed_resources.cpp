/*
 * Records stored objects with their types and tells whether an object was stored as a given type,
 * under one lock.
 */
#include "services/updater/typed_resources.h"

#include <algorithm>

namespace velumo::updater {

void TypedResources::remember(const std::shared_ptr<void>& object, std::type_index type) {
  std::lock_guard guard(lock_);
  // Dropping dead entries on each add keeps the list from growing without end.
  std::erase_if(entries_, [](const Entry& e) { return e.object.expired(); });
  entries_.push_back({object, type});
}

bool TypedResources::holds(const std::shared_ptr<void>& object, std::type_index type) const {
  std::lock_guard guard(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    // Neither ordering before the other means a shared control block.
    const bool same = !e.object.owner_before(object) && !object.owner_before(e.object);
    return same && e.type == type;
  });
}

}  // namespace velumo::updater
