#pragma once
// Type-checked access to objects this service keeps in a page's resource table.
// ResourceTable stores shared_ptr<void> and its get<T>() casts without a check, so a page
// passing the handle of another kind of object (say, a pending update as `bytesRid`)
// would otherwise reach the wrong type. Every object stored through this class is
// remembered with its type; a handle of any other object reads as invalid.
#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

#include "bridge/resource_table.h"
#include "core/result.h"

namespace velumo::updater {

class TypedResources {
 public:
  template <class T>
  std::uint32_t add(bridge::ResourceTable& table, std::shared_ptr<T> object) {
    remember(object, typeid(T));
    return table.add(std::static_pointer_cast<void>(std::move(object)));
  }

  // The object under `rid` when this class stored it as a T; else "The resource id N is invalid.".
  template <class T>
  [[nodiscard]] Result<std::shared_ptr<T>> get(const bridge::ResourceTable& table, std::uint32_t rid) const {
    auto object = table.get<void>(rid);
    if (!object) return std::unexpected(object.error());
    if (!holds(*object, typeid(T))) return fail(bridge::ResourceTable::invalid_text(rid));
    return std::static_pointer_cast<T>(*object);
  }

 private:
  void remember(const std::shared_ptr<void>& object, std::type_index type);
  [[nodiscard]] bool holds(const std::shared_ptr<void>& object, std::type_index type) const;

  struct Entry {
    std::weak_ptr<void> object;  // keeps the control block, so identity stays exact
    std::type_index type;
  };
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
};

}  // namespace velumo::updater
